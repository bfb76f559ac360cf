"""HII string packages and package lists in the firmware's binary layout.

A string package is its header (package header, header size, offset of the string blocks, a 16-character language
window, the id of the string that names the language, the ASCII language code) followed by string blocks: one UCS-2
block for each string, SKIP blocks over the ids that have no string, and an END block.
"""

import struct
import uuid

PACKAGE_TYPE_FORMS = 0x02
PACKAGE_TYPE_STRINGS = 0x04
PACKAGE_TYPE_END = 0xDF

SIBT_END = 0x00
SIBT_STRING_UCS2 = 0x14
SIBT_SKIP2 = 0x21
SIBT_SKIP1 = 0x22

# String 1 of every language holds the language's own name.
LANGUAGE_NAME_ID = 1

PACKAGE_LIST_HEADER_SIZE = 20
MAX_PACKAGE_SIZE = 0xFFFFFF


class HiiError(Exception):
    pass


def package_header(package_type, length):
    if length > MAX_PACKAGE_SIZE:
        raise HiiError(f"a package of {length} bytes does not fit its 24-bit length")
    return struct.pack("<I", length | (package_type << 24))


def encode_ucs2(text, what):
    for c in text:
        if ord(c) > 0xFFFF or 0xD800 <= ord(c) <= 0xDFFF:
            raise HiiError(f"{what}: U+{ord(c):04X} is outside UCS-2")
        if c == "\0":
            raise HiiError(f"{what}: a string cannot hold NUL")
    return text.encode("utf-16-le") + b"\0\0"


def _skip_blocks(count):
    out = bytearray()
    while count > 0:
        if count <= 0xFF:
            out += struct.pack("<BB", SIBT_SKIP1, count)
            count = 0
        else:
            step = min(count, 0xFFFF)
            out += struct.pack("<BH", SIBT_SKIP2, step)
            count -= step
    return bytes(out)


def string_package(language, strings):
    """One string package: `strings` maps id -> text; ids without text become SKIP blocks."""
    code = language.encode("ascii") + b"\0"
    header_size = 4 + 4 + 4 + 32 + 2 + len(code)
    blocks = bytearray()
    next_id = 1
    for string_id in sorted(strings):
        if string_id < 1 or string_id > 0xFFFF:
            raise HiiError(f"{language}: string id {string_id} is out of range")
        blocks += _skip_blocks(string_id - next_id)
        blocks += bytes([SIBT_STRING_UCS2]) + encode_ucs2(strings[string_id], f"{language} string {string_id}")
        next_id = string_id + 1
    blocks += bytes([SIBT_END])
    length = header_size + len(blocks)
    header = package_header(PACKAGE_TYPE_STRINGS, length)
    header += struct.pack("<II", header_size, header_size)
    header += b"\0" * 32  # language window: unused
    header += struct.pack("<H", LANGUAGE_NAME_ID) + code
    return bytes(header) + bytes(blocks)


def guid_bytes(text):
    """The firmware's GUID layout (first three fields little-endian) of "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"."""
    return uuid.UUID(text.strip("{}")).bytes_le


def package_list(list_guid, packages):
    """A package list: its header (GUID and total length), the packages, and an END package."""
    body = b"".join(packages) + package_header(PACKAGE_TYPE_END, 4)
    return guid_bytes(list_guid) + struct.pack("<I", PACKAGE_LIST_HEADER_SIZE + len(body)) + body
