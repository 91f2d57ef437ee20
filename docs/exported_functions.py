#!/usr/bin/env python3
"""Prints the functions the public header exports, one a line: the names
that get a manual page of their own, a link to their family's page."""
import re
import sys
from pathlib import Path


def exported_functions(header_text):
    return re.findall(r"^LENS_CORRECTION_API\b[^;(]*?\b(lens_correction_\w+)\s*\(", header_text, re.M | re.S)


if __name__ == "__main__":
    print("\n".join(exported_functions(Path(sys.argv[1]).read_text())))
