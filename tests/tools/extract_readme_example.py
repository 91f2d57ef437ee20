#!/usr/bin/env python3
"""Writes the C example of README.md, the code block after the marker line,
to a file, so that the test builds and runs the example as it is written."""
import sys

MARKER = "<!-- example.c: built and run by tests/tools as it stands here -->"


def main():
    readme, output = sys.argv[1], sys.argv[2]
    lines = open(readme, encoding="utf-8").read().splitlines()
    try:
        start = lines.index(MARKER) + 1
    except ValueError:
        sys.exit(f"{readme}: no line '{MARKER}'")
    if start >= len(lines) or lines[start].strip() != "```c":
        sys.exit(f"{readme}: no ```c block after the example's marker")
    end = lines.index("```", start + 1)
    with open(output, "w", encoding="utf-8") as out:
        out.write("\n".join(lines[start + 1:end]) + "\n")


if __name__ == "__main__":
    main()
