"""Reads the string sources: the id table and one .uni file for each language.

The id table (ids.txt) pins every string id, one `NAME = number` a line; `#` starts a comment. Ids never move,
because other drivers, stored settings and the firmware's own code refer to them by number.

A .uni file is UTF-8 text (a byte-order mark is allowed):

    // a comment
    #language fr-FR
    #complete
    #string STR_LANGUAGE_NAME "Français"
    #string STR_GENERAL_HELP  "first line\\r\\n"
                              "second line"

`#language` names the file's language and must come first. `#complete` declares every string translated: from then
on a missing string or a format field that differs from en-US fails the build. Quoted pieces that follow one another
are joined. Escapes: \\n \\r \\t \\" \\\\ and \\uXXXX.
"""

import re
from dataclasses import dataclass, field

REFERENCE_LANGUAGE = "en-US"

_NAME = re.compile(r"[A-Z][A-Z0-9_]*$")
_ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\"}


class StringSourceError(Exception):
    """A source file that cannot be built, with the place of the fault."""


@dataclass
class Language:
    code: str
    complete: bool = False
    strings: dict = field(default_factory=dict)  # name -> text
    path: str = ""


def read_ids(path):
    """Returns {name: id} from an id table, checking that names and ids are unique and ids fit 1..0xFFFF."""
    ids = {}
    owners = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            text = line.split("#", 1)[0].strip()
            if not text:
                continue
            where = f"{path}:{number}"
            name, sep, value = (part.strip() for part in text.partition("="))
            if not sep or not _NAME.match(name):
                raise StringSourceError(f"{where}: expected NAME = number")
            try:
                string_id = int(value, 0)
            except ValueError:
                raise StringSourceError(f"{where}: {value!r} is not a number") from None
            if not 1 <= string_id <= 0xFFFF:
                raise StringSourceError(f"{where}: id {string_id} is outside 1..65535")
            if name in ids:
                raise StringSourceError(f"{where}: {name} is already defined")
            if string_id in owners:
                raise StringSourceError(f"{where}: id {string_id} is already taken by {owners[string_id]}")
            ids[name] = string_id
            owners[string_id] = name
    return ids


def _unescape(body, where):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        if i + 1 >= len(body):
            raise StringSourceError(f"{where}: a backslash ends the string")
        e = body[i + 1]
        if e in _ESCAPES:
            out.append(_ESCAPES[e])
            i += 2
        elif e == "u" and re.fullmatch(r"[0-9A-Fa-f]{4}", body[i + 2 : i + 6]):
            out.append(chr(int(body[i + 2 : i + 6], 16)))
            i += 6
        else:
            raise StringSourceError(f"{where}: unknown escape \\{e}")
    return "".join(out)


_QUOTED = re.compile(r'"((?:[^"\\]|\\.)*)"')


def _quoted_pieces(text, where):
    """Splits `"a" "b"` into its unescaped pieces; anything else between them is an error."""
    pieces = []
    pos = 0
    text = text.strip()
    while pos < len(text):
        m = _QUOTED.match(text, pos)
        if not m:
            raise StringSourceError(f"{where}: expected a quoted string")
        pieces.append(_unescape(m.group(1), where))
        pos = m.end()
        while pos < len(text) and text[pos] in " \t":
            pos += 1
    return pieces


def read_uni(path):
    """Reads one language's .uni file into a Language."""
    language = None
    current = None  # name of the string whose text may continue on the next line
    with open(path, encoding="utf-8-sig") as f:
        lines = f.read().splitlines()
    for number, raw in enumerate(lines, 1):
        where = f"{path}:{number}"
        line = raw.strip()
        if not line or line.startswith("//"):
            continue
        if line.startswith('"'):
            if current is None:
                raise StringSourceError(f"{where}: a quoted line follows no #string")
            language.strings[current] += "".join(_quoted_pieces(line, where))
            continue
        current = None
        directive, _, rest = line.partition(" ")
        rest = rest.strip()
        if directive == "#language":
            if language is not None:
                raise StringSourceError(f"{where}: a second #language")
            if not re.fullmatch(r"[A-Za-z]{2,8}(-[A-Za-z0-9]{1,8})*", rest):
                raise StringSourceError(f"{where}: {rest!r} is not a language code")
            language = Language(code=rest, path=path)
        elif language is None:
            raise StringSourceError(f"{where}: the file must start with #language")
        elif directive == "#complete" and not rest:
            language.complete = True
        elif directive == "#string":
            name, _, text = rest.partition(" ")
            if not _NAME.match(name):
                raise StringSourceError(f"{where}: {name!r} is not a string name")
            if name in language.strings:
                raise StringSourceError(f"{where}: {name} is defined twice")
            language.strings[name] = "".join(_quoted_pieces(text, where))
            current = name
        else:
            raise StringSourceError(f"{where}: unknown line {line!r}")
    if language is None:
        raise StringSourceError(f"{path}: no #language line")
    return language


# A conversion of the engine's formatter: "%%", or "%" with an optional "0", a width or "*", an optional "l" and a
# letter. Any letter counts: the formatter prints letters it does not know, and a translation must not add one.
FORMAT_FIELD = re.compile(r"%(?:%|0?(?:\d+|\*)?l?([A-Za-z]))")


def format_fields(text):
    """The format conversions of a text, in order, as written ("%d", "%02x", "%s"); "%%" is not a field."""
    return [m.group(0) for m in FORMAT_FIELD.finditer(text) if m.group(1)]


@dataclass
class ResolvedLanguage:
    code: str
    complete: bool
    strings: dict  # id -> text
    fallbacks: list  # names taken from en-US


def resolve(ids, languages):
    """Checks every language against en-US and the id table and fills the gaps of incomplete languages.

    Returns the languages in the given order as ResolvedLanguage, and a list of warnings. Raises StringSourceError
    for a fault that must stop the build.
    """
    by_code = {}
    for language in languages:
        if language.code.lower() in by_code:
            raise StringSourceError(f"{language.path}: language {language.code} is defined twice")
        by_code[language.code.lower()] = language
    reference = by_code.get(REFERENCE_LANGUAGE.lower())
    if reference is None:
        raise StringSourceError(f"no {REFERENCE_LANGUAGE} strings")
    errors = []
    warnings = []
    for language in languages:
        for name in language.strings:
            if name not in ids:
                errors.append(f"{language.path}: {name} is not in the id table")
    missing = [name for name in ids if name not in reference.strings]
    if missing:
        errors.append(f"{reference.path}: no text for {', '.join(missing)}")
    resolved = []
    for language in languages:
        strings = {}
        fallbacks = []
        for name, string_id in ids.items():
            english = reference.strings.get(name, "")
            text = language.strings.get(name)
            if text is not None and format_fields(text) != format_fields(english):
                message = (
                    f"{language.path}: {name} has the format fields {format_fields(text)}, "
                    f"{REFERENCE_LANGUAGE} has {format_fields(english)}"
                )
                if language.complete:
                    errors.append(message)
                    continue
                warnings.append(message + "; the English text is used")
                text = None
            if text is None:
                if language.complete:
                    errors.append(f"{language.path}: {name} is not translated")
                    continue
                text = english
                fallbacks.append(name)
            strings[string_id] = text
        resolved.append(ResolvedLanguage(language.code, language.complete, strings, fallbacks))
    if errors:
        raise StringSourceError("\n".join(errors))
    return resolved, warnings
