"""UEFI load options and the device-path nodes they hold, built on the host for the machine's variables."""

import struct

ACTIVE = 0x1


def node(kind, subtype, payload):
    return struct.pack("<BBH", kind, subtype, 4 + len(payload)) + payload


END = node(0x7F, 0xFF, b"")


def file_node(path):
    return node(4, 4, (path + "\0").encode("utf-16le"))


def load_option(description, path, attributes=ACTIVE, data=b""):
    return struct.pack("<IH", attributes, len(path)) + (description + "\0").encode("utf-16le") + path + data


def disk_partition(disk):
    """The first GPT partition of a disk image: its number, start, size and unique GUID."""
    with open(disk, "rb") as image:
        image.seek(1024)
        entry = image.read(128)
    first, last = struct.unpack("<QQ", entry[32:48])
    return 1, first, last - first + 1, entry[16:32]


def hard_drive_node(disk):
    """The short form of a GPT partition: the firmware finds the disk that holds it wherever it is attached."""
    number, start, size, signature = disk_partition(disk)
    return node(4, 1, struct.pack("<IQQ", number, start, size) + signature + bytes((2, 2)))


def order(*numbers):
    return b"".join(struct.pack("<H", n) for n in numbers)
