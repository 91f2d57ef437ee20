#!/usr/bin/env python3
"""Writes a manual page for every function the public header exports, made
from the function's documentation comment in the header, so that the page
and the header cannot say different things.

Usage: function_pages.py HEADER VERSION OUTPUT_DIR

Each page has the function's prototype (and the types it takes), its
description and arguments, its return value and errors, and one section
for each paragraph of the comment (@par Logs, Blocking, Threads and main
contexts, Environment, and whatever a later comment adds); the
description of its group follows under NOTES."""
import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from exported_functions import exported_functions  # noqa: E402

# The sections of a @par, by its title; others get their title in capitals.
PAR_SECTIONS = {
    "Logs": "LOGGING",
    "Blocking": "BLOCKING",
    "Threads and main contexts": "THREADS",
    "Environment": "ENVIRONMENT",
}

# Characters of the comments that groff has a name for; any other
# non-ASCII character is written as its code point.
GLYPHS = {
    "\u2026": "\\&...",
    "\u00d7": "\\(mu",
    "\u2212": "\\-",
    "\u00b2": "\\(S2",
    "\u00b3": "\\(S3",
    "\u00b7": "\\(md",
    "\u2014": "\\(em",
    "\u2013": "\\(en",
    "\u2264": "\\(<=",
    "\u2265": "\\(>=",
}

COMMENT = re.compile(r"/\*\*(?!<)(.*?)\*/", re.S)


def comment_lines(body):
    """The comment's text without the leading '*' of each line."""
    lines = []
    for line in body.split("\n"):
        line = re.sub(r"^\s*\* ?", "", line)
        lines.append(line.rstrip())
    while lines and not lines[0].strip():
        lines.pop(0)
    while lines and not lines[-1].strip():
        lines.pop()
    return lines


def declaration_after(text, position):
    """The declaration that follows a comment: up to its ';' outside braces."""
    depth = 0
    for index in range(position, len(text)):
        char = text[index]
        if char == "{":
            depth += 1
        elif char == "}":
            depth -= 1
        elif char == ";" and depth == 0:
            return text[position:index + 1].strip()
    return text[position:].strip()


class Header:
    """The documented functions, types and groups of the header."""

    def __init__(self, text):
        self.functions = {}
        self.types = {}
        self.groups = {}
        self.group_of = {}
        group = None
        for match in COMMENT.finditer(text):
            lines = comment_lines(match.group(1))
            first = lines[0] if lines else ""
            defgroup = re.match(r"@defgroup\s+(\w+)\s+(.*)", first)
            if defgroup:
                group = defgroup.group(1)
                self.groups[group] = (defgroup.group(2).strip(), [line for line in lines[1:] if line.strip() != "@{"])
                continue
            if first.startswith("@}"):
                group = None
                continue
            declaration = declaration_after(text, match.end())
            function = re.match(r"LENS_CORRECTION_API\b[^;(]*?\b(lens_correction_\w+)\s*\(", declaration, re.S)
            if function:
                self.functions[function.group(1)] = (declaration, lines)
                self.group_of[function.group(1)] = group
                continue
            typedef = re.match(r"typedef\b.*?(?:\(\s*\*\s*(\w+)\s*\)|(\w+)\s*;$)", declaration, re.S)
            if typedef:
                self.types[typedef.group(1) or typedef.group(2)] = (declaration, lines)

    def group_title(self, name):
        return self.groups[name][0] if name in self.groups else name


def escape(text):
    text = text.replace("\\", "\\e")
    return "".join(GLYPHS.get(c, c if ord(c) < 128 else f"\\[u{ord(c):04X}]") for c in text)


def inline(text, header):
    """Doxygen's inline commands and markdown in groff's fonts."""
    text = escape(text.replace("the file's description", "liblens_correction(3)"))
    text = re.sub(r"`([^`]+)`", r"\\fB\1\\fR", text)
    text = re.sub(r"@p\s+(\w+)", r"\\fI\1\\fR", text)
    text = re.sub(r"@c\s+(\w+)", r"\\fB\1\\fR", text)
    text = re.sub(r"@ref\s+(\w+)", lambda m: f"\\fI{escape(header.group_title(m.group(1)))}\\fR", text)
    text = re.sub(r"::(\w+)", r"\\fB\1\\fR", text)
    text = re.sub(r"\b(lens_correction_\w+|g_\w+)\(\)", r"\\fB\1\\fR()", text)
    return text


def roff_lines(lines, header):
    """A block of comment text as groff: paragraphs, bullet lists, and no
    line that groff would take for a request."""
    out = []
    in_item = False
    for line in lines:
        stripped = line.strip()
        if not stripped:
            out.append(".PP")
            in_item = False
            continue
        item = re.match(r"-\s+(.*)", stripped)
        if item:
            out.append(".IP \\(bu 2")
            stripped = item.group(1)
            in_item = True
        elif in_item and not line.startswith(" "):
            out.append(".PP")
            in_item = False
        text = inline(stripped, header)
        if text.startswith((".", "'")):
            text = "\\&" + text
        out.append(text)
    return [line for index, line in enumerate(out) if line != ".PP" or (index > 0 and out[index - 1] != ".PP")]


class Comment:
    """A documentation comment in its parts."""

    def __init__(self, lines):
        self.brief = []
        self.body = []
        self.params = []
        self.returns = []
        self.retvals = []
        self.pars = []
        self.since = None
        # Where the parameters stand in the description, for a type whose
        # text goes on after them.
        self.params_at = None
        target = self.body
        for line in lines:
            command = re.match(r"\s*@(\w+)(\[\w+\])?\s*(.*)", line)
            if command and command.group(1) in ("brief", "param", "return", "retval", "par", "since"):
                name, direction, rest = command.groups()
                if name == "brief":
                    target = self.brief
                    target.append(rest)
                elif name == "param":
                    if self.params_at is None:
                        self.params_at = len(self.body)
                    parameter, _, text = rest.partition(" ")
                    self.params.append((parameter, direction, [text.strip()]))
                    target = self.params[-1][2]
                elif name == "return":
                    target = self.returns
                    target.append(rest)
                elif name == "retval":
                    value, _, text = rest.partition(" ")
                    self.retvals.append((value, [text.strip()]))
                    target = self.retvals[-1][1]
                elif name == "par":
                    self.pars.append((rest.strip(), []))
                    target = self.pars[-1][1]
                else:
                    self.since = rest.strip().rstrip(".")
                    target = self.body
                continue
            if not line.strip() and target is self.brief:
                target = self.body
                continue
            if not line.strip() and target is not self.body:
                # A blank line ends a parameter, a return value or a
                # paragraph; what follows belongs to the description.
                target = self.body
            target.append(line.strip() if target is not self.body else line)


def synopsis(declaration):
    declaration = re.sub(r"LENS_CORRECTION_API\s+", "", declaration)
    declaration = re.sub(r"\s*/\*\*<.*?\*/", "", declaration)
    declaration = re.sub(r"\n\s*", "\n", declaration) if "{" in declaration else re.sub(r"\s+", " ", declaration)
    if "{" in declaration:
        lines = []
        for line in declaration.split("\n"):
            lines.append(("    " if lines and not line.startswith("}") else "") + line)
        return lines
    return wrapped(declaration)


def wrapped(declaration, width=72):
    """A prototype too long for a line, one parameter a line: those of its
    last parenthesis (a function pointer's own come first)."""
    if len(declaration) <= width or not declaration.endswith(");"):
        return [declaration]
    depth = 0
    for start in range(len(declaration) - 2, -1, -1):
        depth += {")": 1, "(": -1}.get(declaration[start], 0)
        if depth == 0:
            break
    head = declaration[:start + 1]
    parts = [part.strip() for part in declaration[start + 1:-2].split(",")]
    indent = " " * (len(head) if len(head) <= 32 else 4)
    lines = [head + parts[0] + ","] if len(head) <= 32 else [head, indent + parts[0] + ","]
    lines += [indent + part + "," for part in parts[1:]]
    lines[-1] = lines[-1][:-1] + ");"
    return lines


def referenced_types(declaration, header):
    return [name for name in header.types if re.search(rf"\b{name}\b", declaration)]


def page(name, header, version):
    declaration, lines = header.functions[name]
    comment = Comment(lines)
    brief = " ".join(part.strip() for part in comment.brief)
    out = [
        f'.TH {escape(name).upper()} 3 "" "liblens_correction {version}" "Library Functions Manual"',
        ".nh",
        ".ad l",
        ".SH NAME",
        f"{escape(name)} \\- {inline(brief, header)}",
        ".SH SYNOPSIS",
        ".nf",
        ".B #include <lens_correction.h>",
        ".PP",
    ]
    types = referenced_types(declaration, header)
    for type_name in types:
        out += [escape(line) for line in synopsis(header.types[type_name][0])]
        out.append(".PP")
    out += [f".B {escape(line)}" if index == 0 else escape(line) for index, line in enumerate(synopsis(declaration))]
    out += [".fi", ".PP", "Link with \\fBpkg\\-config \\-\\-cflags \\-\\-libs lens_correction\\fR."]

    out.append(".SH DESCRIPTION")
    out += roff_lines(comment.body, header) if any(line.strip() for line in comment.body) else [inline(brief, header)]
    if comment.params:
        out += [".SS Arguments"]
        for parameter, direction, text in comment.params:
            out += [".TP", f"\\fI{escape(parameter)}\\fR" + (" (out)" if direction == "[out]" else "")]
            out += roff_lines(text, header)
    for type_name in types:
        type_comment = Comment(header.types[type_name][1])
        out += [f".SS {escape(type_name)}"]
        at = len(type_comment.body) if type_comment.params_at is None else type_comment.params_at
        out += roff_lines(type_comment.brief + [""] + type_comment.body[:at], header)
        for parameter, direction, text in type_comment.params:
            out += [".TP", f"\\fI{escape(parameter)}\\fR"]
            out += roff_lines(text, header)
        out += [".PP"] + roff_lines(type_comment.body[at:], header)

    successes = [(value, text) for value, text in comment.retvals if value == "0"]
    failures = [(value, text) for value, text in comment.retvals if value != "0"]
    out.append(".SH RETURN VALUE")
    if comment.returns:
        out += roff_lines(comment.returns, header)
    for value, text in successes:
        out += [".TP", f"\\fB{escape(value)}\\fR"] + roff_lines(text, header)
    if not comment.returns and not successes:
        out.append("None.")
    out.append(".SH ERRORS")
    for value, text in failures:
        out += [".TP", f"\\fB{escape(value)}\\fR"] + roff_lines(text, header)
    if not failures:
        out.append("Only what RETURN VALUE says." if comment.returns else "No failure is reported through a result.")

    for title, text in comment.pars:
        out += [f".SH {escape(PAR_SECTIONS.get(title, title.upper()))}"] + roff_lines(text, header)

    group = header.group_of.get(name)
    if group in header.groups:
        group_comment = Comment(header.groups[group][1])
        out += [".SH NOTES", f".SS {escape(header.group_title(group))}"]
        out += roff_lines(group_comment.brief + [""] + group_comment.body, header)

    if comment.since:
        out += [".SH VERSIONS", f"Since liblens_correction {escape(comment.since)}, symbol version "
                f"\\fBVERS_{escape(comment.since)}\\fR."]

    text = "\n".join(lines)
    related = sorted(set(re.findall(r"\b(lens_correction_\w+)\(\)", text)) - {name})
    related = [function for function in related if function in header.functions]
    out.append(".SH SEE ALSO")
    out.append(",\n".join([f".BR {function} (3)" for function in related] + [".BR liblens_correction (3)"]))
    return "\n".join(out) + "\n"


def main():
    header_path, version, output_dir = sys.argv[1:4]
    text = Path(header_path).read_text()
    header = Header(text)
    output = Path(output_dir)
    for name in exported_functions(text):
        if name not in header.functions:
            print(f"{header_path}: {name} has no documentation comment", file=sys.stderr)
            return 1
        (output / f"{name}.3").write_text(page(name, header, version))
    return 0


if __name__ == "__main__":
    sys.exit(main())
