#!/usr/bin/python3
"""Lists, for each language of string folders, the ids that lack a translation and the texts whose placeholders
differ from en-US.

    check_translations.py [--source DIR ...] [--languages fr-FR,de-DE,...] [--missing]

A placeholder is a format field of the engine's formatter (`%d`, `%02x`, `%s`, ...) or a control character (a
carriage return, a line feed or a tab, written `\\r`, `\\n`, `\\t`): a translation keeps them all, in the order of
English, because the code fills the fields in that order and the screens break lines where English does.

The report names each language with its count of missing ids and its mismatches; `--missing` also lists the
missing ids by name. A mismatch makes the exit status 1. A missing translation does not: English strings arrive
before their translations, and the build shows English until then.
"""

import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

from strings import uni  # noqa: E402

_REPOSITORY = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_SOURCES = [os.path.join("resources", "strings"), os.path.join("resources", "forms", "strings")]
_CONTROLS = {"\r": "\\r", "\n": "\\n", "\t": "\\t"}
_PLACEHOLDER = re.compile("[\r\n\t]|" + uni.FORMAT_FIELD.pattern)


def placeholders(text):
    """The format fields and control characters of a text, in order, as they are written in a .uni file."""
    found = []
    for m in _PLACEHOLDER.finditer(text):
        if m.group(0) in _CONTROLS:
            found.append(_CONTROLS[m.group(0)])
        elif m.group(1):  # "%%" is a percent sign, not a field
            found.append(m.group(0))
    return found


def check_language(ids, english, language):
    """Returns (missing names, [(name, english placeholders, translated placeholders)]) in id order."""
    missing = []
    mismatches = []
    for name in sorted(ids, key=ids.get):
        if name not in english.strings:
            continue  # the build reports an id that English lacks
        text = language.strings.get(name)
        if text is None:
            missing.append(name)
            continue
        wanted, got = placeholders(english.strings[name]), placeholders(text)
        if wanted != got:
            mismatches.append((name, wanted, got))
    return missing, mismatches


def folder_languages(source):
    """The language codes that have a file in a folder, en-US excluded."""
    codes = [name[: -len(".uni")] for name in os.listdir(source) if name.endswith(".uni")]
    return sorted(code for code in codes if code != uni.REFERENCE_LANGUAGE)


def report(sources, codes, show_missing, out):
    """Writes the report of every folder; returns the number of mismatches."""
    total = 0
    for source in sources:
        ids = uni.read_ids(os.path.join(source, "ids.txt"))
        english = uni.read_uni(os.path.join(source, f"{uni.REFERENCE_LANGUAGE}.uni"))
        shown = os.path.relpath(source, _REPOSITORY) if os.path.isabs(source) else source
        for code in codes or folder_languages(source):
            language = uni.read_uni(os.path.join(source, f"{code}.uni"))
            missing, mismatches = check_language(ids, english, language)
            print(f"{shown} {code}: {len(missing)} missing, {len(mismatches)} placeholder mismatches", file=out)
            if show_missing and missing:
                print(f"  missing: {' '.join(missing)}", file=out)
            for name, wanted, got in mismatches:
                print(f"  {name}: {' '.join(got) or 'none'}, en-US has {' '.join(wanted) or 'none'}", file=out)
            total += len(mismatches)
    return total


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", action="append", help="a folder with ids.txt and the .uni files (repeatable); "
                        "the driver's and the board's strings by default")
    parser.add_argument("--languages", help="comma-separated language codes; every file of the folder by default")
    parser.add_argument("--missing", action="store_true", help="list the missing ids by name")
    args = parser.parse_args(argv)
    sources = args.source or [os.path.join(_REPOSITORY, folder) for folder in DEFAULT_SOURCES]
    codes = [c.strip() for c in (args.languages or "").split(",") if c.strip()]
    try:
        mismatches = report(sources, codes, args.missing, sys.stdout)
    except (uni.StringSourceError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 2
    return 1 if mismatches else 0


if __name__ == "__main__":
    sys.exit(main())
