#!/usr/bin/env python3
"""test_summary.py, which ends each `make check-ARCH`, fails a run in which
no test ran: a build without its suite, one whose tests never ran, and one
whose report holds no test case."""
import json
import subprocess
import sys
import tempfile
from pathlib import Path

SUMMARY = Path(__file__).with_name("test_summary.py")
REPORT = '<testsuites><testsuite name="s">{}</testsuite></testsuites>'


def build_dir(root, name, tests, report=None):
    build = Path(root) / name
    (build / "meson-info").mkdir(parents=True)
    (build / "meson-logs").mkdir()
    options = [{"name": "tests", "value": tests}, {"name": "tools", "value": True}, {"name": "debug", "value": True}]
    (build / "meson-info" / "intro-buildoptions.json").write_text(json.dumps(options))
    if report is not None:
        (build / "meson-logs" / "testlog.junit.xml").write_text(REPORT.format(report))
        (build / "meson-logs" / "testlog.txt").write_text("")
    return build


def main():
    failures = 0
    with tempfile.TemporaryDirectory() as root:
        cases = [
            ("without the suite", build_dir(root, "a", False, '<testcase classname="c" name="n"/>'), 1),
            ("without a report", build_dir(root, "b", True), 1),
            ("with an empty report", build_dir(root, "c", True, ""), 1),
            ("with every case skipped", build_dir(root, "d", True, '<testcase classname="c" name="n"><skipped/></testcase>'), 1),
            ("with a passed case", build_dir(root, "e", True, '<testcase classname="c" name="n"/>'), 0),
        ]
        for label, build, expected in cases:
            run = subprocess.run([sys.executable, str(SUMMARY), "arch", str(build)], capture_output=True, text=True)
            if run.returncode != expected:
                failures += 1
                print(f"FAIL: a build {label}: exit {run.returncode}, expected {expected}\n{run.stdout}{run.stderr}")
    print("test_summary: a run without tests fails" if failures == 0 else f"test_summary: {failures} cases failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
