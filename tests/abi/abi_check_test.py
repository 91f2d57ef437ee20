#!/usr/bin/env python3
"""The ABI check against copies of the library made to differ from it: the
real library's own description as the baseline, then a copy whose
CoefficientControlData gained a member and one without an export must be
reported broken, and one with an extra export as only adding.

    abi_check_test.py LIBRARY GROWN_STRUCT DROPPED_EXPORT ADDED_EXPORT"""
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_abi  # noqa: E402


def main():
    library, grown, dropped, added = (Path(p) for p in sys.argv[1:])
    cases = [
        (library, "unchanged", None),
        (grown, "broken", "CoefficientControlData"),
        (dropped, "broken", "lens_correction_get_mode"),
        (added, "additions", "lens_correction_abi_check_addition"),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        baseline = Path(work) / "baseline.abi"
        check_abi.describe(library, baseline)
        for copy, expected, named in cases:
            verdict, report = check_abi.classify(baseline, copy)
            ok = verdict == expected and (named is None or named in report)
            print(f"{'ok' if ok else 'FAILED'}: {copy.name}: {verdict} (expected {expected}"
                  f"{', naming ' + named if named else ''})")
            if not ok:
                print(report)
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
