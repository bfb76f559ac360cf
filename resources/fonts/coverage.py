#!/usr/bin/python3
"""The characters of the setup's two font cuts, and the check that the cut fonts hold every character the texts use.

Usage: coverage.py latin|cjk OUT [--strings FOLDER]...
       coverage.py check --font latin=FONT --font cjk=FONT --strings FOLDER...

The first form writes the code points that a cut must cover, one U+XXXX a line, for fontTools' --unicodes-file:

latin: Basic Latin to Latin Extended-A, Cyrillic, the four arrows of the key lists, and every character of the .uni
       files of the languages drawn in the Latin font.
cjk:   the Latin set too (CJK pages mix in Latin text), the symbol row and the characters of GB2312, Big5,
       JIS X 0208 and KS X 1001 (hanzi, Big5 level 1, kana and kanji, hangul), each taken from its double-byte table,
       and every character of the .uni files of the languages drawn in the CJK font.

The check reads every listed string folder (one .uni file for each language) and fails, naming each string, when a
character is not in the cut font of its language.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "tools"))

from strings import uni  # noqa: E402

LATIN = list(range(0x20, 0x180)) + list(range(0x400, 0x460)) + list(range(0x2190, 0x2194))

# The languages that setup draws in the CJK font; every other language is drawn in the Latin one.
CJK_LANGUAGES = ("zh-cht", "chs", "ja-JP", "ko-KR")


def font_of(language: str) -> str:
    return "cjk" if language in CJK_LANGUAGES else "latin"


def double_byte(codec: str, rows: range, cells: range = range(0xA1, 0xFF)) -> set[int]:
    out = set()
    for lead in rows:
        for trail in cells:
            try:
                text = bytes([lead, trail]).decode(codec)
            except UnicodeDecodeError:
                continue
            out.update(ord(c) for c in text)
    return out


def cjk() -> set[int]:
    points = set(LATIN)
    points |= double_byte("gb2312", range(0xA1, 0xA2))  # punctuation and symbols
    points |= double_byte("gb2312", range(0xB0, 0xF8))  # hanzi rows 16-87
    points |= double_byte("big5", range(0xA1, 0xA2), range(0x40, 0xFF))  # punctuation
    points |= double_byte("big5", range(0xA4, 0xC7), range(0x40, 0xFF))  # level 1, A440-C67E
    points |= double_byte("euc_jp", range(0xA1, 0xA2))  # punctuation, the long vowel mark
    points |= double_byte("euc_jp", range(0xA4, 0xA6))  # hiragana, katakana
    points |= double_byte("euc_jp", range(0xB0, 0xF5))  # kanji levels 1 and 2
    points |= double_byte("euc_kr", range(0xA1, 0xA2))  # punctuation
    points |= double_byte("euc_kr", range(0xB0, 0xC9))  # hangul
    points |= set(range(0x3000, 0x3040)) | set(range(0xFF01, 0xFF5F))  # CJK punctuation, full-width forms
    return points


def languages(folders: list[str]):
    """Yields (path, Language) for every .uni file of the folders."""
    for folder in folders:
        for name in sorted(os.listdir(folder)):
            if name.endswith(".uni"):
                path = os.path.join(folder, name)
                yield path, uni.read_uni(path)


def used(folders: list[str], font: str) -> set[int]:
    """The characters of the texts of the languages drawn in `font` (the CJK cut also serves the Latin ones)."""
    points = set()
    for _, language in languages(folders):
        if font == "cjk" or font_of(language.code) == font:
            points.update(ord(c) for text in language.strings.values() for c in text)
    return points


def missing(folders: list[str], cmaps: dict[str, set[int]]) -> list[str]:
    """One line for each string with characters that the cut font of its language lacks."""
    faults = []
    for path, language in languages(folders):
        cmap = cmaps[font_of(language.code)]
        for name, text in language.strings.items():
            absent = sorted({c for c in text if ord(c) >= 0x20 and ord(c) not in cmap})
            if absent:
                shown = " ".join(f"U+{ord(c):04X} {c}" for c in absent)
                faults.append(f"{path}: {name}: the {font_of(language.code)} font lacks {shown}")
    return faults


def read_cmap(path: str) -> set[int]:
    from fontTools.ttLib import TTFont

    with TTFont(path, fontNumber=0, lazy=True) as font:
        return set(font.getBestCmap())


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("what", choices=("latin", "cjk", "check"))
    parser.add_argument("out", nargs="?", help="the code point list to write (latin, cjk)")
    parser.add_argument("--strings", action="append", default=[], help="a folder of .uni files")
    parser.add_argument("--font", action="append", default=[], help="SET=FONT, the cut font of a set (check)")
    args = parser.parse_args(argv[1:])
    if args.what == "check":
        fonts = dict(entry.split("=", 1) for entry in args.font)
        if set(fonts) != {"latin", "cjk"} or not args.strings:
            parser.error("check needs --font latin=FONT, --font cjk=FONT and at least one --strings folder")
        faults = missing(args.strings, {name: read_cmap(path) for name, path in fonts.items()})
        for fault in faults:
            print(fault, file=sys.stderr)
        return 1 if faults else 0
    if not args.out:
        parser.error(f"{args.what} needs the output file")
    points = set(LATIN) if args.what == "latin" else cjk()
    points |= used(args.strings, args.what)
    with open(args.out, "w") as f:
        f.writelines(f"U+{p:04X}\n" for p in sorted(points) if p >= 0x20)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
