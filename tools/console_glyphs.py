#!/usr/bin/python3
"""Renders the console glyphs that the text-mode screens need for the languages beyond English: an HII package list
with one simple-font package, which the board registers so that the firmware's text console can draw those languages.

    console_glyphs.py --font FONT --strings FOLDER --languages zh-cht,chs,... --list-guid GUID -o OUT.bin
                      [--preview OUT.png]

Every character of the languages' strings above the ASCII range that the English strings do not use gets a glyph:
an 8 x 19 narrow one, or a 16 x 19 wide one for the characters that East Asian text sets in two cells (East Asian
Width W or F), as the console lays them out. The glyphs are drawn from the font without anti-aliasing, on the
baseline of the firmware's own font.
"""
import argparse
import os
import struct
import sys
import unicodedata

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from strings import hii, uni  # noqa: E402

PACKAGE_TYPE_SIMPLE_FONTS = 0x07
GLYPH_HEIGHT = 19
NARROW_WIDTH = 8
WIDE_WIDTH = 16
GLYPH_WIDE = 0x02
NARROW_SIZE = 22  # unicode weight, attributes, 19 rows
WIDE_SIZE = 44  # unicode weight, attributes, 19 rows of the left half, 19 of the right, 3 bytes of padding
# The pixel size of the drawn characters and the row of their baseline, from the top of the cell. A wide glyph stands
# as tall as the firmware's Latin capitals with a free row above and three below, and one pixel narrower than its
# cell, so that neighbours keep a column apart and dense characters stay legible.
PIXEL_SIZE = 15
BASELINE = 15


def is_wide(c):
    return unicodedata.east_asian_width(c) in ("W", "F")


def used(path):
    """The printable characters above ASCII of one .uni file."""
    found = set()
    for text in uni.read_uni(path).strings.values():
        found.update(c for c in text if ord(c) >= 0x80 and unicodedata.category(c)[0] != "C")
    return found


def characters(folder, codes):
    """The characters above ASCII of the languages' strings that the English ones do not use, sorted: what English
    shows (the arrows of the key lists) the firmware's own font already draws."""
    found = set()
    for code in codes:
        found |= used(os.path.join(folder, f"{code}.uni"))
    english = os.path.join(folder, f"{uni.REFERENCE_LANGUAGE}.uni")
    return sorted(found - used(english)) if os.path.exists(english) else sorted(found)


def render(font, c, width):
    """The glyph of `c` as GLYPH_HEIGHT rows of `width` pixels, each row a list of 0 and 1."""
    from PIL import Image, ImageDraw

    image = Image.new("1", (width, GLYPH_HEIGHT), 0)
    draw = ImageDraw.Draw(image)
    draw.fontmode = "1"
    left, _, right, _ = draw.textbbox((0, BASELINE), c, font=font, anchor="ls")
    # Centred in its cell: CJK fonts set a few pixels of side bearing that a 16-pixel cell cannot spare unevenly.
    x = (width - (right - left)) // 2 - left
    draw.text((x, BASELINE), c, font=font, fill=1, anchor="ls")
    return [[image.getpixel((col, row)) for col in range(width)] for row in range(GLYPH_HEIGHT)]


def row_bytes(rows, first_column):
    """One byte a row for the eight columns from `first_column`, the leftmost pixel in the top bit."""
    out = bytearray()
    for row in rows:
        value = 0
        for bit in range(8):
            if row[first_column + bit]:
                value |= 0x80 >> bit
        out.append(value)
    return bytes(out)


def simple_font_package(glyphs):
    """glyphs: [(character, rows)] in any order; narrow ones are those rendered 8 pixels wide."""
    narrow = [(c, rows) for c, rows in glyphs if len(rows[0]) == NARROW_WIDTH]
    wide = [(c, rows) for c, rows in glyphs if len(rows[0]) == WIDE_WIDTH]
    body = bytearray()
    for c, rows in narrow:
        body += struct.pack("<HB", ord(c), 0) + row_bytes(rows, 0)
    for c, rows in wide:
        body += struct.pack("<HB", ord(c), GLYPH_WIDE) + row_bytes(rows, 0) + row_bytes(rows, 8) + b"\0" * 3
    length = 8 + len(body)
    return hii.package_header(PACKAGE_TYPE_SIMPLE_FONTS, length) + struct.pack("<HH", len(narrow), len(wide)) + body


def preview(glyphs, path, per_row=32):
    """A picture of the glyphs at three times their size, to look at."""
    from PIL import Image

    scale = 3
    cell = WIDE_WIDTH + 2
    lines = (len(glyphs) + per_row - 1) // per_row
    image = Image.new("L", (per_row * cell * scale, lines * (GLYPH_HEIGHT + 2) * scale), 40)
    for i, (_, rows) in enumerate(glyphs):
        x0 = (i % per_row) * cell * scale
        y0 = (i // per_row) * (GLYPH_HEIGHT + 2) * scale
        for y, row in enumerate(rows):
            for x, on in enumerate(row):
                if on:
                    image.paste(255, (x0 + x * scale, y0 + y * scale, x0 + (x + 1) * scale, y0 + (y + 1) * scale))
    image.save(path)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--font", required=True, help="the TrueType font (or collection, its first face) to draw")
    parser.add_argument("--strings", required=True, help="the string folder")
    parser.add_argument("--languages", required=True, help="comma-separated language codes")
    parser.add_argument("--list-guid", required=True, help="GUID of the package list")
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("--preview", help="also write a picture of the glyphs")
    args = parser.parse_args(argv)
    from PIL import ImageFont

    try:
        codes = [c.strip() for c in args.languages.split(",") if c.strip()]
        font = ImageFont.truetype(args.font, PIXEL_SIZE, index=0)
        glyphs = [(c, render(font, c, WIDE_WIDTH if is_wide(c) else NARROW_WIDTH))
                  for c in characters(args.strings, codes)]
        data = hii.package_list(args.list_guid, [simple_font_package(glyphs)])
    except (uni.StringSourceError, hii.HiiError, OSError) as error:
        print(f"error: {error}", file=sys.stderr)
        return 1
    with open(args.output, "wb") as f:
        f.write(data)
    if args.preview:
        preview(glyphs, args.preview)
    return 0


if __name__ == "__main__":
    sys.exit(main())
