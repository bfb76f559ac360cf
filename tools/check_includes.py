#!/usr/bin/env python3
"""Holds the include direction: a folder includes only from the folders above it in the architecture's table.

    common                                 nothing
    platform                               common
    engine                                 common, platform
    post                                   common, platform, engine
    toolkit                                common, platform
    gui                                    all above
    update                                 all above (update/format and update/net: common and platform only)
    driver                                 all above
    board                                  common, platform

A folder may always include from itself, and product code never includes from tests/. Names that are no folder
of the repository (the standard library, generated headers, third-party code) are not checked. Prints one line
for each wrong include and exits 1 when there is any.
"""

import re
import sys
from pathlib import Path

ORDER = ["common", "platform", "engine", "post", "toolkit", "gui", "update", "driver"]
ALLOWED = {
    "common": set(),
    "platform": {"common"},
    "engine": {"common", "platform"},
    "post": {"common", "platform", "engine"},
    "toolkit": {"common", "platform"},
    "gui": {"common", "platform", "engine", "post", "toolkit"},
    "update": {"common", "platform", "engine", "post", "toolkit", "gui"},
    "driver": {"common", "platform", "engine", "post", "toolkit", "gui", "update"},
    "board": {"common", "platform"},
}
# Sub-folders held to less than their folder.
NARROWER = {
    "update/format": {"common", "platform"},
    "update/net": {"common", "platform"},
}
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c", ".S", ".inc"}
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def rule_for(relative):
    """(name of the rule, folders it may include) for a file path relative to the root, or None if unchecked."""
    parts = relative.parts
    if not parts or parts[0] not in ALLOWED:
        return None
    if len(parts) > 2 and f"{parts[0]}/{parts[1]}" in NARROWER:
        name = f"{parts[0]}/{parts[1]}"
        return name, NARROWER[name] | {name}
    return parts[0], ALLOWED[parts[0]] | {parts[0]}


def check_file(root, path):
    relative = path.relative_to(root)
    rule = rule_for(relative)
    if rule is None:
        return []
    name, allowed = rule
    problems = []
    for number, line in enumerate(path.read_text(errors="replace").splitlines(), start=1):
        match = INCLUDE.match(line)
        if not match:
            continue
        target = match.group(1)
        top = target.split("/", 1)[0]
        if top == "tests":
            problems.append(f"{relative}:{number}: includes {target}: product code never includes tests/")
            continue
        if top not in ALLOWED:
            continue
        narrowed = "/".join(target.split("/")[:2])
        if top in allowed or narrowed in allowed:
            # Within update/, the narrow sub-folders may be included by the rest, not the other way round.
            continue
        may = ", ".join(sorted(allowed - {name}, key=_rank)) or "nothing"
        problems.append(f"{relative}:{number}: includes {target}, but {name} may include only {may}")
    return problems


def _rank(folder):
    top = folder.split("/")[0]
    return (ORDER.index(top) if top in ORDER else len(ORDER), folder)


def check_tree(root):
    root = Path(root)
    problems = []
    for folder in ALLOWED:
        base = root / folder
        if not base.is_dir():
            continue
        for path in sorted(base.rglob("*")):
            if path.is_file() and path.suffix in SOURCE_SUFFIXES:
                problems.extend(check_file(root, path))
    return problems


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parents[1]
    problems = check_tree(root)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
