#!/usr/bin/env python3
"""Compares the dynamic symbol table of the shared library with the list of
exported functions: every one defined at VERS_1.2, nothing else exported."""
import subprocess
import sys
from pathlib import Path


def defined_symbols(library):
    out = subprocess.run(["readelf", "--dyn-syms", "--wide", library],
                         check=True, capture_output=True, text=True).stdout
    symbols = {}
    for line in out.splitlines():
        fields = line.split()
        # Num: Value Size Type Bind Vis Ndx Name
        if len(fields) < 8 or not fields[0].rstrip(":").isdigit() or fields[6] == "UND":
            continue
        # Some linkers (aarch64's) list local section symbols: not exports.
        if fields[3] == "SECTION" and fields[4] == "LOCAL":
            continue
        name, _, version = fields[7].partition("@")
        symbols[name] = (fields[3], version.lstrip("@"))
    return symbols


def main():
    library, export_dir = sys.argv[1], Path(sys.argv[2])
    expected = set()
    for listing in sorted(export_dir.glob("*.txt")):
        expected |= {line.strip() for line in listing.read_text().splitlines()
                     if line.strip() and not line.startswith("#")}
    found = defined_symbols(library)
    found.pop("VERS_1.2", None)  # the version definition itself
    problems = []
    for name in sorted(expected - found.keys()):
        problems.append(f"missing export: {name}")
    for name in sorted(found.keys() - expected):
        problems.append(f"unexpected export: {name} {found[name]}")
    for name in sorted(expected & found.keys()):
        kind, version = found[name]
        if kind != "FUNC" or version != "VERS_1.2":
            problems.append(f"{name}: {kind} at version '{version}', expected FUNC at VERS_1.2")
    for problem in problems:
        print(problem)
    print(f"{len(expected)} exports expected, {len(found)} found")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
