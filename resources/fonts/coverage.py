#!/usr/bin/python3
"""Writes the code points that a font cut must cover, one U+XXXX a line, for fontTools' --unicodes-file.

Usage: coverage.py latin|cjk OUT

latin: Basic Latin to Latin Extended-A, Cyrillic, and the four arrows of the key lists.
cjk:   the Latin set too (CJK pages mix in Latin text), GB2312 hanzi, Big5 level 1, the kana and kanji of JIS X 0208
       and the hangul of KS X 1001, each taken from its double-byte table.
"""
import sys

LATIN = list(range(0x20, 0x180)) + list(range(0x400, 0x460)) + list(range(0x2190, 0x2194))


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
    points |= double_byte("gb2312", range(0xB0, 0xF8))  # hanzi rows 16-87
    points |= double_byte("big5", range(0xA4, 0xC7), range(0x40, 0xFF))  # level 1, A440-C67E
    points |= double_byte("euc_jp", range(0xA4, 0xA6))  # hiragana, katakana
    points |= double_byte("euc_jp", range(0xB0, 0xF5))  # kanji levels 1 and 2
    points |= double_byte("euc_kr", range(0xB0, 0xC9))  # hangul
    points |= set(range(0x3000, 0x3040)) | set(range(0xFF01, 0xFF5F))  # CJK punctuation, full-width forms
    return points


def main(argv: list[str]) -> int:
    if len(argv) != 3 or argv[1] not in ("latin", "cjk"):
        print(__doc__, file=sys.stderr)
        return 2
    points = sorted(set(LATIN) if argv[1] == "latin" else cjk())
    with open(argv[2], "w") as f:
        f.writelines(f"U+{p:04X}\n" for p in points if p >= 0x20)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
