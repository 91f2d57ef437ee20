#!/usr/bin/env python3
"""Compares the shared library's ABI, as libabigail describes it, with the
committed baseline: what the public header's exported functions take and
return, the layout of the types they reach, and the symbols with their
versions.

    check_abi.py BASELINE LIBRARY          compare; exit 0 unchanged or only
                                           additions, 1 broken
    check_abi.py --write BASELINE LIBRARY  write a new baseline

A break (a function or variable removed or changed, a type whose layout
changed) fails. A change that only adds functions or variables keeps every
caller working: it is reported as such, and the baseline should then be
refreshed to hold the additions."""
import argparse
import re
import subprocess
import sys
import tempfile
from pathlib import Path

HEADERS = Path(__file__).resolve().parents[2] / "include"
# Sources, line numbers and build paths change without the ABI changing.
ABIDW_OPTIONS = ["--exported-interfaces-only", "--drop-private-types", "--no-show-locs", "--no-corpus-path",
                 "--no-comp-dir-path", "--no-elf-needed", "--type-id-style", "hash"]
SUMMARY = re.compile(r"^\s*(Functions|Variables|Function symbols|Variable symbols) changes summary: (.*)$",
                     re.MULTILINE)
COUNT = re.compile(r"(\d+) (Removed|Changed|Added)")


def describe(library, output, headers=HEADERS):
    subprocess.run(["abidw", "--headers-dir", str(headers), *ABIDW_OPTIONS, "--out-file", str(output),
                    str(library)], check=True)


def classify(baseline, library, headers=HEADERS):
    """('unchanged' | 'additions' | 'broken', abidiff's report)."""
    with tempfile.TemporaryDirectory() as work:
        current = Path(work) / "current.abi"
        describe(library, current, headers)
        run = subprocess.run(["abidiff", "--no-show-locs", str(baseline), str(current)],
                             capture_output=True, text=True)
    if run.returncode & 3:  # abidiff itself failed
        raise RuntimeError(f"abidiff failed ({run.returncode}):\n{run.stdout}{run.stderr}")
    if run.returncode == 0:
        return "unchanged", run.stdout
    counts = {"Removed": 0, "Changed": 0, "Added": 0}
    for _, summary in SUMMARY.findall(run.stdout):
        for number, kind in COUNT.findall(summary):
            counts[kind] += int(number)
    # A new soname or architecture breaks every caller, whatever the counts.
    renamed = re.search(r"^(ELF SONAME|ELF architecture) changed", run.stdout, re.MULTILINE)
    only_added = not renamed and counts["Removed"] == 0 and counts["Changed"] == 0 and counts["Added"] > 0
    return ("additions" if only_added else "broken"), run.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--write", action="store_true", help="write BASELINE from LIBRARY")
    parser.add_argument("baseline", type=Path)
    parser.add_argument("library", type=Path)
    args = parser.parse_args()
    if args.write:
        describe(args.library, args.baseline)
        print(f"ABI baseline written to {args.baseline}")
        return 0
    if not args.baseline.exists():
        print(f"ABI check skipped: no baseline {args.baseline} for this architecture")
        return 0
    verdict, report = classify(args.baseline, args.library)
    if verdict == "unchanged":
        print(f"ABI unchanged: {args.library.name} matches {args.baseline}")
        return 0
    if verdict == "additions":
        print(f"ABI extended compatibly: {args.library.name} only adds to {args.baseline}; every existing"
              " caller keeps working. Refresh the baseline once the additions are meant"
              " ('make abi-baseline').\n")
        print(report)
        return 0
    print(f"ABI BROKEN: {args.library.name} is incompatible with {args.baseline}. Programs built against the"
          " baseline would fail or misbehave with it. Undo the change, or make it a new interface"
          " with a new soname and symbol version.\n")
    print(report)
    return 1


if __name__ == "__main__":
    sys.exit(main())
