#!/usr/bin/env python3
"""Derives the inputs of deliberately changed copies of the library from the
real ones, for the test of the ABI check:

    make_variant.py grow-struct HEADER OUT   CoefficientControlData gains a member
    make_variant.py drop SYMBOL MAP OUT      the version script without SYMBOL
    make_variant.py add SYMBOL MAP OUT       the version script with SYMBOL too"""
import sys


def replace_once(text, old, new, what):
    if text.count(old) != 1:
        sys.exit(f"make_variant.py: cannot find {what}")
    return text.replace(old, new)


def main():
    mode, *args = sys.argv[1:]
    if mode == "grow-struct":
        source, output = args
        text = open(source).read()
        text = replace_once(text, "} CoefficientControlData;", "    int added_member;\n} CoefficientControlData;",
                            "the end of CoefficientControlData")
    else:
        symbol, source, output = args
        text = open(source).read()
        if mode == "drop":
            text = replace_once(text, f"    {symbol};\n", "", f"{symbol} in the version script")
        else:
            text = replace_once(text, "  local:", f"    {symbol};\n  local:", "the version script's local part")
    open(output, "w").write(text)


if __name__ == "__main__":
    main()
