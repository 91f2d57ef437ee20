#!/usr/bin/env python3
"""Writes a door header of src/tools_interface/ as one self-contained file.

The tools are compiled with an include path that holds these files and the
public header, not src/, so that an include of any other header of the
library from tools/ does not compile. Each header of src/ that the door
includes is copied in where it is included, once per translation unit.
Where src/ is on the include path (the tests, and what shares a unit with
them), the door includes the headers themselves instead, so that a unit
may include both.

usage: single_header.py SRC DOOR_HEADER OUTPUT DEPFILE
"""
import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
PRAGMA_ONCE = re.compile(r'^\s*#\s*pragma\s+once\b')


def main():
    src, door, output, depfile = Path(sys.argv[1]), sys.argv[2], Path(sys.argv[3]), Path(sys.argv[4])
    read = []

    def inline(name):
        path = src / name
        read.append(path)
        guard = "LC_TOOLS_INTERFACE_" + re.sub(r"[^A-Za-z0-9]", "_", name).upper()
        lines = [f'#if __has_include("{name}")', f'#include "{name}"', "#else", f"#ifndef {guard}",
                 f"#define {guard}"]
        for line in path.read_text().splitlines():
            if PRAGMA_ONCE.match(line):
                continue
            match = INCLUDE.match(line)
            if match and (src / match.group(1)).is_file():
                lines.extend(inline(match.group(1)))
            else:
                lines.append(line)
        lines += [f"#endif // {guard}", "#endif"]
        return lines

    # The door header's own lines, its includes copied in.
    body = []
    for line in (src / door).read_text().splitlines():
        match = INCLUDE.match(line)
        if match and not PRAGMA_ONCE.match(line) and (src / match.group(1)).is_file():
            body.extend(inline(match.group(1)))
        elif not PRAGMA_ONCE.match(line):
            body.append(line)
    read.append(src / door)
    output.write_text("// Generated from src/%s by single_header.py.\n#pragma once\n%s\n" % (door, "\n".join(body)))
    depfile.write_text("%s: %s\n" % (output, " ".join(str(p) for p in read)))


main()
