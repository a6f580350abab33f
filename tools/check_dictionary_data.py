#!/usr/bin/env python3
"""Checks the dictionary data files (backend/dictionary/data/*.tsv).

Every line must have as many tab-separated fields as the header, the first
column must be "id" with integer ids 1, 2, 3..., escapes may only be \\n, \\t
and \\\\, Chechen text must use the palochka U+04C0, never a Latin l/I, the digit 1,
"|" or the small palochka U+04CF next to Cyrillic letters, and no word may
mix Latin and Cyrillic letters.
Usage: tools/check_dictionary_data.py [data folder]
"""
import pathlib
import re
import sys

CYR = "\u0400-\u04FF"
LOOKALIKE = re.compile(f"(?<=[{CYR}])[lI1|\u04CF]|[lI1|\u04CF](?=[{CYR}])")
MIXED = re.compile(f"[A-Za-z\u00C0-\u024F{CYR}]+")
BAD_ESCAPE = re.compile(r"\\(?![nt\\])|(?<!\\)(?:\\\\)*\\$")


def check(path):
    errors = []
    lines = path.read_text(encoding="utf-8").split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    header = lines[0].split("\t")
    if header[0] != "id":
        errors.append(f"{path.name}:1: first column is not id")
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        where = f"{path.name}:{number}"
        if len(fields) != len(header):
            errors.append(f"{where}: {len(fields)} fields, header has {len(header)}")
            continue
        if fields[0] != str(number - 1):
            errors.append(f"{where}: id {fields[0]!r}, expected {number - 1}")
        for name, value in zip(header, fields):
            if "\r" in value or BAD_ESCAPE.search(value.replace("\\\\", "")):
                errors.append(f"{where}: bad character or escape in {name}")
            value = re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), value)
            if name != "id" and LOOKALIKE.search(value):
                errors.append(f"{where}: palochka look-alike in {name}: {value[:60]}")
            for token in MIXED.findall(value):
                if re.search(f"[{CYR}]", token) and re.search("[A-Za-z\u00C0-\u024F]", token):
                    errors.append(f"{where}: Latin and Cyrillic letters mixed in {name}: {token}")
    return len(lines) - 1, errors


def main():
    folder = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else
                          pathlib.Path(__file__).resolve().parent.parent / "backend/dictionary/data")
    failed = False
    for path in sorted(folder.glob("*.tsv")):
        rows, errors = check(path)
        print(f"{path.name}: {rows} rows, {len(errors)} problems")
        for error in errors:
            print("  " + error)
        failed |= bool(errors)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
