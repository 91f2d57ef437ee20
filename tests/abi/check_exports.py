#!/usr/bin/env python3
"""Compares the dynamic symbol table of the shared library with the list of
exported functions: every one defined at its version (VERS_1.2 unless its
line names another), nothing else exported."""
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
    expected = {}
    for listing in sorted(export_dir.glob("*.txt")):
        for line in listing.read_text().splitlines():
            if line.strip() and not line.startswith("#"):
                name, _, version = line.strip().partition(" ")
                expected[name] = version.strip() or "VERS_1.2"
    found = defined_symbols(library)
    for version in set(expected.values()) | {"VERS_1.2"}:
        found.pop(version, None)  # the version definitions themselves
    problems = []
    for name in sorted(expected.keys() - found.keys()):
        problems.append(f"missing export: {name}")
    for name in sorted(found.keys() - expected):
        problems.append(f"unexpected export: {name} {found[name]}")
    for name in sorted(expected.keys() & found.keys()):
        kind, version = found[name]
        if kind != "FUNC" or version != expected[name]:
            problems.append(f"{name}: {kind} at version '{version}', expected FUNC at {expected[name]}")
    for problem in problems:
        print(problem)
    print(f"{len(expected)} exports expected, {len(found)} found")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
