#!/usr/bin/python3
"""Draws the board's boot pictures: the KOVA word mark (300 x 200) and the slim header above the POST text
screen (800 x 38), as 24-bit BMP files; with --jpeg, also the word mark as a baseline JPEG (needs Pillow).

  logo.py --logo LOGO.bmp --header HEADER.bmp [--jpeg LOGO.jpg]

The letters are drawn from a grid: '#' is a filled cell.
"""
import argparse
import struct
import sys

BACKGROUND = (0x2B, 0x2C, 0x2D)
LETTER = (0xFF, 0xFF, 0xFF)
ACCENT = (0xF2, 0xB7, 0x00)

GLYPHS = {
    "K": ["##...##", "##..##.", "##.##..", "####...", "###....", "####...", "##.##..", "##..##.", "##...##"],
    "O": [".#####.", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", "##...##", ".#####."],
    "V": ["##...##", "##...##", "##...##", "##...##", ".##.##.", ".##.##.", "..###..", "..###..", "...#..."],
    "A": ["..###..", ".##.##.", "##...##", "##...##", "#######", "##...##", "##...##", "##...##", "##...##"],
}


def canvas(width, height, colour):
    return [[colour] * width for _ in range(height)]


def fill(pixels, x, y, width, height, colour):
    for row in range(y, y + height):
        for column in range(x, x + width):
            pixels[row][column] = colour


def word(pixels, text, left, top, scale, gap):
    x = left
    for letter in text:
        for row, line in enumerate(GLYPHS[letter]):
            for column, cell in enumerate(line):
                if cell == "#":
                    fill(pixels, x + column * scale, top + row * scale, scale, scale, LETTER)
        x += 7 * scale + gap


def word_mark():
    width, height, scale, gap = 300, 200, 8, 12
    pixels = canvas(width, height, BACKGROUND)
    text_width = 4 * 7 * scale + 3 * gap
    left = (width - text_width) // 2
    word(pixels, "KOVA", left, 40, scale, gap)
    fill(pixels, left, 40 + 9 * scale + 20, text_width, 8, ACCENT)
    return pixels


def header():
    width, height, scale, gap = 800, 38, 3, 6
    pixels = canvas(width, height, BACKGROUND)
    word(pixels, "KOVA", 16, (height - 9 * scale) // 2, scale, gap)
    fill(pixels, 0, height - 3, width, 3, ACCENT)
    return pixels


def bmp(pixels):
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for red, green, blue in row:
            line += bytes((blue, green, red))
        body += line + b"\0" * (stride - len(line))
    head = struct.pack("<2sIHHI", b"BM", 54 + len(body), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    return head + info + bytes(body)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--logo", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--jpeg")
    args = parser.parse_args(argv[1:])
    mark = word_mark()
    with open(args.logo, "wb") as out:
        out.write(bmp(mark))
    with open(args.header, "wb") as out:
        out.write(bmp(header()))
    if args.jpeg:
        from PIL import Image  # only for the JPEG form, which is kept in the source tree

        image = Image.new("RGB", (len(mark[0]), len(mark)))
        image.putdata([pixel for row in mark for pixel in row])
        image.save(args.jpeg, "JPEG", quality=92, subsampling=2, progressive=False, optimize=False)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
