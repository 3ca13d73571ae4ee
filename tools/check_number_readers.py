#!/usr/bin/env python3
"""Checks that every number read from text goes through the one number reader.

The number reader (src/common/text_numbers.*, and the tokenisers of src/common/line_reader.*
built on it) reads a token whole or refuses it: finite, 64-bit range checked, no NUL, no
hexadecimal, a decimal comma named. A C conversion called anywhere else reads the longest
prefix of a token ("20x" is 20, "0,5" is 0, "1<NUL>20" is 1) or wraps a large whole number, so
this scan fails on any of them in src/ outside ALLOWED:
  - atof, atoi, atol, atoll, strtod, strtof, strtold, strtol, strtoll, strtoul, strtoull,
    std::stod, stof, stold, stoi, stol, stoll, stoul, stoull, std::from_chars;
  - scanf, fscanf, sscanf with a numeric conversion (%d %i %u %f %e %g %a %x %o, with any
    flags, width or length; a suppressed one "%*d" too): %s, %c and %[...] read words;
  - an istream >> into a variable not declared a std::string in the file (a std::istringstream,
    std::stringstream or std::ifstream).

PENDING names files read by a whole-file check under way on another branch; each entry must
still hold a bypass, so the list only shrinks.

Usage: check_number_readers.py [repo root]    exit 0 when clean, 1 with the bypasses listed.
"""
import pathlib
import re
import sys

# The number reader itself.
ALLOWED = {
    "src/common/text_numbers.cpp",
    "src/common/line_reader.cpp",
}

# Files whose readers are being moved onto the number reader with their whole-file checks.
PENDING = set()

CALLS = re.compile(
    r"(?<![\w.])(?:std::)?(atof|atoi|atol|atoll|strtod|strtof|strtold|strtol|strtoll|strtoul|strtoull|"
    r"stod|stof|stold|stoi|stol|stoll|stoul|stoull|from_chars)\s*\(")
SCANS = re.compile(r"(?<![\w.])(?:std::)?(v?f?scanf|v?sscanf)\s*\(")
NUMERIC_CONVERSION = re.compile(r"%\*?\d*(hh|h|ll|l|j|z|t|L)?[diouxXfFeEgGaA]")
STREAMS = re.compile(r"std::(istringstream|stringstream|ifstream|istream)\b")
EXTRACTION = re.compile(r"\s>>\s*([A-Za-z_]\w*)")  # a blank before it: no template's closing
STRING_NAMES = re.compile(r"std::string\s+(?:&\s*)?(\w+)")


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def scan_file(rel, text):
    """The bypasses of one file: (line, what) pairs."""
    found = []
    code = strip_comments(text)
    lines = code.split("\n")
    uses_streams = bool(STREAMS.search(code))
    words = set(STRING_NAMES.findall(code))
    for number, line in enumerate(lines, 1):
        for m in CALLS.finditer(line):
            found.append((number, m.group(1)))
        for m in SCANS.finditer(line):
            # The format is the first string literal of the call, which may follow on the next lines.
            rest = " ".join(lines[number - 1:number + 3])[m.start():]
            literal = re.search(r'"((?:[^"\\]|\\.)*)"', rest)
            if literal and NUMERIC_CONVERSION.search(literal.group(1)):
                found.append((number, m.group(1) + ' "' + literal.group(1) + '"'))
        if uses_streams and "<<" not in line:
            for m in EXTRACTION.finditer(line):
                if m.group(1) not in words:  # a word read into a std::string is no number
                    found.append((number, ">> from a stream into " + m.group(1)))
    return found


def check(root):
    root = pathlib.Path(root)
    failures = []
    pending_seen = set()
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".hpp", ".h"):
            continue
        rel = path.relative_to(root).as_posix()
        if rel in ALLOWED:
            continue
        found = scan_file(rel, path.read_text(errors="replace"))
        if rel in PENDING:
            if found:
                pending_seen.add(rel)
            continue
        for number, what in found:
            failures.append(f"{rel}:{number}: {what} reads a number around the number reader "
                            "(common/text_numbers.hpp)")
    for rel in sorted(PENDING - pending_seen):
        failures.append(f"{rel}: no longer bypasses the number reader; remove it from PENDING")
    return failures


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent
    failures = check(root)
    for f in failures:
        print(f)
    if failures:
        print(f"{len(failures)} reader(s) bypass the number reader")
        return 1
    print("Every number is read through the number reader.")
    return 0


if __name__ == "__main__":
    sys.exit(main())
