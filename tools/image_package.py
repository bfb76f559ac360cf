#!/usr/bin/python3
"""Packs encoded images (PNG, BMP, JPEG) into one of the board's image packages: the raw section of a firmware
file named by the package GUID.

  image_package.py -o OUT.bin ID=FILE...

The section: "KVIP", u16 version 1, u16 count, then count entries {u16 id, u16 0, u32 offset, u32 size}, then
the images; little-endian, offsets from the start of the section.
"""
import argparse
import struct
import sys

MAGIC = b"KVIP"
VERSION = 1
ENTRY = struct.Struct("<HHII")


def package(images: list[tuple[int, bytes]]) -> bytes:
    ids = [i for i, _ in images]
    if len(set(ids)) != len(ids):
        raise ValueError("an id is given twice")
    offset = 8 + ENTRY.size * len(images)
    index, data = b"", b""
    for image_id, image in images:
        if not 0 <= image_id <= 0xFFFF or not image:
            raise ValueError(f"image {image_id}: bad id or empty file")
        index += ENTRY.pack(image_id, 0, offset + len(data), len(image))
        data += image
    return MAGIC + struct.pack("<HH", VERSION, len(images)) + index + data


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-o", "--output", required=True)
    parser.add_argument("images", nargs="*", metavar="ID=FILE")
    args = parser.parse_args(argv[1:])
    images = []
    for item in args.images:
        image_id, _, path = item.partition("=")
        with open(path, "rb") as f:
            images.append((int(image_id, 0), f.read()))
    try:
        out = package(images)
    except ValueError as error:
        parser.error(str(error))
    with open(args.output, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
