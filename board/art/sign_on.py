#!/usr/bin/python3
"""Writes the board's sign-on record, the data that follows its GUID in a freeform section:
"$SGN$", the record version, two unused bytes, the sign-on line's format and a second text, each NUL-terminated.
The format takes the major and minor version, the build and the year, in that order.

  sign_on.py OUT
"""
import sys

VERSION = 2
FORMAT = b"Kova reference board firmware %d.%02x, build %04x, (c) %x"
SECOND = b"Kova reference board"


def main(argv):
    with open(argv[1], "wb") as out:
        out.write(b"$SGN$" + bytes((VERSION, 0, 0)) + FORMAT + b"\0" + SECOND + b"\0")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
