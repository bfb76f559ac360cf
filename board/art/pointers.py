#!/usr/bin/python3
"""Draws the board's two mouse pointers, the arrow and the hand, as 32 x 32 PNG files with transparency.

  pointers.py ARROW.png HAND.png

Each picture is a grid: '#' is the dark outline, '.' the light fill, anything else transparent.
"""
import struct
import sys
import zlib

SIZE = 32
OUTLINE = (0x2B, 0x2C, 0x2D, 0xFF)
FILL = (0xFF, 0xFF, 0xFF, 0xFF)

ARROW = """
#
##
#.#
#..#
#...#
#....#
#.....#
#......#
#.......#
#........#
#.........#
#......####
#...#..#
#..##..#
#.#  #..#
##   #..#
#     #..#
      #..#
       ##
"""

HAND = """
     ##
    #..#
    #..#
    #..#
    #..###
    #..#..###
    #..#..#..##
    #..#..#..#.#
 ## #..#..#..#..#
#..##........#..#
#...#...........#
 #..............#
  #.............#
  #............#
   #...........#
   #..........#
    #.........#
    #.........#
    ###########
"""


def pixels(grid: str) -> list[list[tuple[int, int, int, int]]]:
    rows = grid.strip("\n").split("\n")
    image = [[(0, 0, 0, 0)] * SIZE for _ in range(SIZE)]
    for y, row in enumerate(rows):
        for x, cell in enumerate(row):
            if cell == "#":
                image[y][x] = OUTLINE
            elif cell == ".":
                image[y][x] = FILL
    return image


def png(image: list[list[tuple[int, int, int, int]]]) -> bytes:
    def chunk(kind: bytes, data: bytes) -> bytes:
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    raw = b"".join(b"\0" + bytes(c for pixel in row for c in pixel) for row in image)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main(argv: list[str]) -> int:
    if len(argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for grid, path in ((ARROW, argv[1]), (HAND, argv[2])):
        with open(path, "wb") as f:
            f.write(png(pixels(grid)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
