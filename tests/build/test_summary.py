#!/usr/bin/env python3
"""One summary of a build's last test run: the test cases run, skipped (with
their reasons) and failed, counted from Meson's JUnit report, and whether the
golden record of the geometry matched in full.

Usage: test_summary.py NAME BUILD_DIR [LEFT_OUT]

LEFT_OUT says which suites the check leaves out, and why.

Exits 1 when the build has no suite or no test ran."""
import json
import re
import sys
import xml.etree.ElementTree as ET
from pathlib import Path


def main():
    name, build = sys.argv[1], Path(sys.argv[2])
    logs = build / "meson-logs"
    options = {o["name"]: o["value"] for o in json.loads((build / "meson-info" / "intro-buildoptions.json").read_text())}
    # A check that ran nothing must not pass for one that passed.
    if not options.get("tests", True):
        print(f"{name}: FAILED: the suite is not built here (-Dtests=false); set the build up again with the tests")
        return 1
    report = logs / "testlog.junit.xml"
    if not report.is_file():
        print(f"{name}: FAILED: no test ran ({report} is missing)")
        return 1
    run = failed = 0
    skipped = []
    for case in ET.parse(report).iter("testcase"):
        label = f"{case.get('classname')}.{case.get('name')}"
        skip = case.find("skipped")
        if skip is not None:
            reason = " ".join((skip.text or "").split()) or skip.get("message") or "no reason given"
            skipped.append((label, reason))
            continue
        run += 1
        if case.find("failure") is not None or case.find("error") is not None:
            failed += 1
    golden = re.findall(r"golden record: (\d+) of (\d+) configurations match", (logs / "testlog.txt").read_text())
    if not golden:
        verdict = "golden record not run"
    else:
        matched, total = golden[-1]
        verdict = f"golden record matched in full ({total} configurations)" if matched == total \
            else f"golden record: only {matched} of {total} configurations match"
    print(f"{name}: {run} tests run, {len(skipped)} skipped, {failed} failed; {verdict}")
    if run == 0:
        print(f"{name}: FAILED: no test ran")
        return 1
    for label, reason in skipped:
        print(f"{name}:   skipped {label}: {reason}")
    if not options.get("tools", True):
        print(f"{name}:   not built: the tools and their tests (-Dtools=false)")
    if not options.get("debug", True):
        print(f"{name}:   not built: the test of the ABI check, which reads the debug information (-Ddebug=false)")
    if len(sys.argv) > 3 and sys.argv[3]:
        print(f"{name}:   not run here: {sys.argv[3]}")
    print(f"{name}:   not run here: the soak suite (the long runs of 'make soak'), the demo (whose programs the "
          f"tools' tests run), the benchmarks, the sanitizer and valgrind runs (all on the build machine only)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
