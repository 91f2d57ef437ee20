#!/usr/bin/env python3
"""Formats each manual page as man(1) does and fails on any warning, the
check lintian makes of installed pages. With --stamp FILE, touches FILE
when all pages pass. With --functions HEADER, every function the header
exports must also have a page of its own among them, with the sections an
integrator looks for."""
import argparse
import os
import re
import subprocess
import sys
from pathlib import Path

from exported_functions import exported_functions

# What each function's page tells, besides its name and prototype.
FUNCTION_SECTIONS = ["SYNOPSIS", "DESCRIPTION", "RETURN VALUE", "ERRORS", "LOGGING", "BLOCKING", "THREADS"]


def function_page_faults(header, pages):
    by_name = {Path(page).name: page for page in pages}
    faults = []
    for function in exported_functions(Path(header).read_text()):
        page = by_name.get(f"{function}.3")
        if page is None:
            faults.append(f"{function}: no manual page")
            continue
        text = Path(page).read_text()
        if not text.startswith(".TH ") or not re.search(rf"^\.SH NAME\n{re.escape(function)} \\- ", text, re.M):
            faults.append(f"{page}: not a page of its own for {function}")
        faults += [f"{page}: no section {section}" for section in FUNCTION_SECTIONS
                   if not re.search(rf"^\.SH {section}$", text, re.M)]
    return faults


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp")
    parser.add_argument("--functions", metavar="HEADER")
    parser.add_argument("pages", nargs="+")
    args = parser.parse_args()
    env = dict(os.environ, LC_ALL="C.UTF-8", MANROFFSEQ="", MANWIDTH="80")
    failed = False
    for page in args.pages:
        run = subprocess.run(["man", "--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z", page],
                             env=env, capture_output=True, text=True)
        if run.returncode != 0 or run.stderr:
            failed = True
            print(f"{page}:\n{run.stderr}", end="" if run.stderr.endswith("\n") else "\n")
    if args.functions:
        for fault in function_page_faults(args.functions, args.pages):
            failed = True
            print(fault)
    if failed:
        return 1
    if args.stamp:
        Path(args.stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
