#!/usr/bin/python3
"""Writes the probe's picture: a 96x96 RGBA PNG with a soft-edged disc and stripes, so that decoding, alpha and
scaling all show in the frame. Usage: make_badge.py OUT.png"""
import math
import struct
import sys
import zlib

SIZE = 96


def pixel(x: int, y: int) -> bytes:
    d = math.hypot(x - SIZE / 2 + 0.5, y - SIZE / 2 + 0.5)
    alpha = max(0, min(255, int((SIZE / 2 - d) * 64)))
    stripe = (x + y) // 12 % 2
    r, g, b = (242, 183, 0) if stripe else (255, 255, 255)
    return bytes([r, g * (96 - y) // 96 + y, b, alpha])


def chunk(kind: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def main() -> int:
    rows = b"".join(b"\0" + b"".join(pixel(x, y) for x in range(SIZE)) for y in range(SIZE))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)
    return 0


if __name__ == "__main__":
    sys.exit(main())
