#!/usr/bin/env python3
"""Formats each manual page as man(1) does and fails on any warning, the
check lintian makes of installed pages. With --stamp FILE, touches FILE
when all pages pass."""
import argparse
import os
import subprocess
import sys
from pathlib import Path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--stamp")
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
    if failed:
        return 1
    if args.stamp:
        Path(args.stamp).touch()
    return 0


if __name__ == "__main__":
    sys.exit(main())
