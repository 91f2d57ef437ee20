#!/usr/bin/env python3
"""Prints the functions the public header exports, one a line: the names
that get a manual page of their own."""
import re
import sys
from pathlib import Path


def exported_functions(header_text):
    return re.findall(r"^LENS_CORRECTION_API\b[^;(]*?\b(lens_correction_\w+)\s*\(", header_text, re.M | re.S)


def inline_helpers(header_text):
    """The header's inline functions, which add no export."""
    return re.findall(r"^static inline\b[^;(]*?\b(lens_correction_\w+)\s*\(", header_text, re.M | re.S)


if __name__ == "__main__":
    # With --inline: the inline helpers instead, whose pages are links to
    # the overview that describes the table they size.
    inline = sys.argv[1] == "--inline"
    text = Path(sys.argv[-1]).read_text()
    print("\n".join(inline_helpers(text) if inline else exported_functions(text)))
