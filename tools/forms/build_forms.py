#!/usr/bin/python3
"""Builds the board's forms package, its HII package list and the setup data blob from one description.

    build_forms.py --description resources/forms/board_setup.forms --languages en-US,fr-FR,...
                   [--ifr OUT] [--package-list OUT] [--blob OUT] [--listing OUT]
                   [--std-defaults OUT] [--mfg-defaults OUT] [--defaults-header OUT]
"""

import argparse
import os
import sys

_TOOLS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, _TOOLS)

from forms import blob, defaults, description, ifr  # noqa: E402
from strings import build_strings, hii, uni  # noqa: E402


def build(description_path, language_codes):
    """Returns (forms package, package list, blob bytes, blob tables) for a description."""
    top = description.read_literal(description_path)
    strings_folder = description.resolve_path(description_path, top["strings"])
    ids, resolved, warnings, _ = build_strings.load(strings_folder, language_codes)
    for warning in warnings:
        print(f"warning: {warning}", file=sys.stderr)
    english = next(language for language in resolved if language.code == uni.REFERENCE_LANGUAGE)

    readers = [description.FormSetReader(d, ids, description_path) for d in top["form_sets"]]
    form_sets = [reader.form_set() for reader in readers]
    package = ifr.forms_package(form_sets)
    access = {}
    for reader in readers:
        access.update(reader.access)

    variables = description.read_variables(description.resolve_path(description_path, top["variables"]))
    conditions = [blob.ConditionEntry(c["guid"], c["kind"], c.get("flags", 1), c.get("paths", ""))
                  for c in top.get("special_variables", [])]
    builder = blob.BlobBuilder(top["engine_form_set"], variables, conditions)
    builder.add_form_set(blob.FormSetInput(package, lambda string_id: english.strings.get(string_id), access))
    tables = builder.build()
    blob_bytes, _ = blob.encode(tables)

    packages = [package] + build_strings.string_packages(resolved)
    package_list = hii.package_list(top["package_list_guid"], packages)
    return package, package_list, blob_bytes, tables


def listing(tables):
    """A readable account of the blob's tables, for reviews and for finding an ordinal."""
    lines = ["variables:"]
    for i, v in enumerate(tables.variables):
        lines.append(f"  {i:3} {v.name or '(name/value)':24} {v.guid} size {v.size} attributes {v.attributes} "
                     f"flags 0x{v.flags:X} varstore 0x{v.varstore_id:X}")
    lines.append("pages:")
    for page in tables.pages:
        lines.append(f"  page {page.page} form {page.form_id} parent {page.parent} title {page.title} "
                     f"flags 0x{page.flags:X}")
        for c in page.controls:
            lines.append(f"    type {c.control_type:2} question {c.question_id:5} ordinal {c.ordinal:4} "
                         f"variable {c.variable:2} at {c.question} condition {c.condition:+d} flags 0x{c.flags:X}")
    return "\n".join(lines) + "\n"


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--description", required=True)
    parser.add_argument("--languages", required=True)
    parser.add_argument("--ifr", help="output: the forms package")
    parser.add_argument("--package-list", help="output: the board's HII package list (forms and strings)")
    parser.add_argument("--blob", help="output: the setup data blob")
    parser.add_argument("--listing", help="output: a readable listing of the blob's tables")
    parser.add_argument("--std-defaults", help='output: the "StdDefaults" image')
    parser.add_argument("--mfg-defaults", help='output: the "MfgDefaults" image')
    parser.add_argument("--defaults-header", help="output: a C++ header that carries both defaults images")
    args = parser.parse_args(argv)
    try:
        codes = [c.strip() for c in args.languages.split(",") if c.strip()]
        package, package_list, blob_bytes, tables = build(args.description, codes)
        standard, manufacturing = defaults.images(tables, package)
        for path, data in ((args.std_defaults, standard), (args.mfg_defaults, manufacturing),
                           (args.defaults_header, defaults.header(standard, manufacturing) if args.defaults_header
                            else None)):
            if path:
                build_strings.write_if_changed(path, data)
        for path, data in ((args.ifr, package), (args.package_list, package_list), (args.blob, blob_bytes),
                           (args.listing, listing(tables) if args.listing else None)):
            if path:
                build_strings.write_if_changed(path, data)
    except KeyError as error:
        print(f"error: {args.description}: a description lacks the field {error}", file=sys.stderr)
        return 1
    except (description.DescriptionError, blob.BlobError, defaults.DefaultsError, ifr.IfrError, uni.StringSourceError, hii.HiiError,
            OSError, ValueError, TypeError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
