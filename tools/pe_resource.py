#!/usr/bin/python3
"""Builds the PE resource section that carries an image's HII package list.

Usage: pe_resource.py IMAGE.elf PACKAGES.bin OUT.rsrc
       pe_resource.py --empty-package-list GUID OUT.bin

The firmware's image loader publishes the list of a resource named "HII" on the image handle. The section goes at
the first free page after the linked image; that address is printed for objcopy, and the data entry's RVA is
computed from it (the image is linked at 0, so addresses are RVAs).
"""
import struct
import sys
import uuid

PAGE = 0x1000
SHF_ALLOC = 0x2


def end_of_image(elf: bytes) -> int:
    if elf[:4] != b"\x7fELF" or elf[4] != 2:
        raise ValueError("not an ELF64 file")
    shoff, = struct.unpack_from("<Q", elf, 0x28)
    shentsize, shnum = struct.unpack_from("<HH", elf, 0x3A)
    end = 0
    for i in range(shnum):
        _, _, flags, addr, _, size = struct.unpack_from("<IIQQQQ", elf, shoff + i * shentsize)
        if flags & SHF_ALLOC:
            end = max(end, addr + size)
    return (end + PAGE - 1) & ~(PAGE - 1)


def directory(named: int, ids: int) -> bytes:
    return struct.pack("<IIHHHH", 0, 0, 0, 0, named, ids)


def resource_section(packages: bytes, rva: int) -> bytes:
    """Type "HII" / name 1 / language 0 -> the package list, as resource compilers lay it out."""
    subdirectory = 0x80000000
    name_string = 0x80000000
    type_dir, name_dir, language_dir, data_entry, name, data = 0, 24, 48, 72, 88, 96
    out = bytearray()
    out += directory(1, 0) + struct.pack("<II", name_string | name, subdirectory | name_dir)
    out += directory(0, 1) + struct.pack("<II", 1, subdirectory | language_dir)
    out += directory(0, 1) + struct.pack("<II", 0, data_entry)
    out += struct.pack("<IIII", rva + data, len(packages), 0, 0)
    out += struct.pack("<H", 3) + "HII".encode("utf-16-le")
    assert len(out) == data
    out += packages
    return bytes(out)


def empty_package_list(guid: str) -> bytes:
    """A package list that holds only the end package: what an image has before its strings are built."""
    end_package = (4).to_bytes(3, "little") + bytes([0xDF])
    return uuid.UUID(guid).bytes_le + struct.pack("<I", 20 + len(end_package)) + end_package


def main(argv: list[str]) -> int:
    if len(argv) == 4 and argv[1] == "--empty-package-list":
        with open(argv[3], "wb") as f:
            f.write(empty_package_list(argv[2]))
        return 0
    if len(argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], "rb") as f:
        address = end_of_image(f.read())
    with open(argv[2], "rb") as f:
        packages = f.read()
    with open(argv[3], "wb") as f:
        f.write(resource_section(packages, address))
    print(hex(address))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
