#!/usr/bin/python3
"""Firmware files, firmware volumes and PCI option ROMs, as the firmware's dispatcher and PCI bus driver read them.

  firmware_volume.py ffs --guid GUID --type freeform|driver|application [--pe IMAGE.efi] [--depex-true]
                         [--freeform GUID=FILE]... [--raw FILE]... -o OUT.ffs
  firmware_volume.py fv -o OUT.fv FILE.ffs...
  firmware_volume.py rom [--vendor 0x1B36] [--device 0x0005] -o OUT.rom IMAGE.efi

Sections keep the order of the options: a dependency section first, then the PE image, then freeform and raw
sections in the order given. A freeform section's FILE may be empty, or "-" for no data.
"""
import argparse
import struct
import sys
import uuid

FILE_TYPES = {"freeform": 0x02, "driver": 0x07, "application": 0x09}
SECTION_PE32 = 0x10
SECTION_DEPEX = 0x13
SECTION_FREEFORM_GUID = 0x18
SECTION_RAW = 0x19
DEPEX_TRUE = bytes([0x06, 0x08])  # TRUE, END

FILE_SYSTEM2_GUID = "8C8CE578-8A3D-4F1C-9935-896185C32DD3"
FV_ATTRIBUTES = 0x00030C06  # readable, read enabled, erase polarity 1, 8-byte alignment
FV_BLOCK_SIZE = 0x1000
FV_HEADER_SIZE = 72
FILE_HEADER_SIZE = 24
FILE_STATE = 0xF8  # header and data valid, with erase polarity 1
FILE_CHECKSUM_UNUSED = 0xAA
MAX_FILE_SIZE = 0xFFFFFF  # larger files need the extended header, which nothing here uses

ROM_ALIGNMENT = 512
ROM_IMAGE_OFFSET = 64
ROM_PCIR_OFFSET = 28
ROM_SUBSYSTEM_BOOT_SERVICE_DRIVER = 11
ROM_MACHINE_X64 = 0x8664
ROM_CODE_TYPE_EFI = 3
ROM_LAST_IMAGE = 0x80


def guid_bytes(text: str) -> bytes:
    return uuid.UUID(text).bytes_le


def align(n: int, to: int) -> int:
    return (n + to - 1) // to * to


def checksum8(data: bytes) -> int:
    return (-sum(data)) & 0xFF


def checksum16(data: bytes) -> int:
    return (-sum(struct.unpack(f"<{len(data) // 2}H", data))) & 0xFFFF


def section(kind: int, data: bytes) -> bytes:
    size = 4 + len(data)
    if size > MAX_FILE_SIZE:
        raise ValueError("section too large")
    return size.to_bytes(3, "little") + bytes([kind]) + data


def freeform_section(guid: str, data: bytes) -> bytes:
    return section(SECTION_FREEFORM_GUID, guid_bytes(guid) + data)


def firmware_file(guid: str, file_type: int, sections: list[bytes]) -> bytes:
    body = bytearray()
    for s in sections:
        body += b"\0" * (align(len(body), 4) - len(body))
        body += s
    size = FILE_HEADER_SIZE + len(body)
    if size > MAX_FILE_SIZE:
        raise ValueError("firmware file too large")
    header = bytearray(guid_bytes(guid) + bytes([0, 0, file_type, 0]) + size.to_bytes(3, "little") + b"\0")
    header[16] = checksum8(header)  # taken with the file checksum and the state still zero
    header[17] = FILE_CHECKSUM_UNUSED
    header[23] = FILE_STATE
    return bytes(header) + bytes(body)


def volume(files: list[bytes]) -> bytes:
    body = bytearray()
    for f in files:
        body += b"\xff" * (align(FV_HEADER_SIZE + len(body), 8) - FV_HEADER_SIZE - len(body))
        body += f
    length = align(FV_HEADER_SIZE + len(body), FV_BLOCK_SIZE)
    header = bytearray(b"\0" * 16 + guid_bytes(FILE_SYSTEM2_GUID) + struct.pack("<Q", length) + b"_FVH")
    header += struct.pack("<IHHHBB", FV_ATTRIBUTES, FV_HEADER_SIZE, 0, 0, 0, 2)
    header += struct.pack("<IIII", length // FV_BLOCK_SIZE, FV_BLOCK_SIZE, 0, 0)
    assert len(header) == FV_HEADER_SIZE
    struct.pack_into("<H", header, 50, checksum16(header))
    out = bytes(header) + bytes(body)
    return out + b"\xff" * (length - len(out))


def option_rom(image: bytes, vendor: int, device: int) -> bytes:
    size = align(ROM_IMAGE_OFFSET + len(image), ROM_ALIGNMENT)
    blocks = size // ROM_ALIGNMENT
    if blocks > 0xFFFF:
        raise ValueError("image too large for an option ROM")
    header = struct.pack("<HHIHHH8sHH", 0xAA55, blocks, 0x0EF1, ROM_SUBSYSTEM_BOOT_SERVICE_DRIVER, ROM_MACHINE_X64, 0,
                         b"\0" * 8, ROM_IMAGE_OFFSET, ROM_PCIR_OFFSET)
    header += b"\0" * (ROM_PCIR_OFFSET - len(header))
    pcir = b"PCIR" + struct.pack("<HHHHB3sHHBBH", vendor, device, 0, 24, 0, b"\0\0\0", blocks, 0, ROM_CODE_TYPE_EFI,
                                 ROM_LAST_IMAGE, 0)
    out = header + pcir
    out += b"\0" * (ROM_IMAGE_OFFSET - len(out)) + image
    return out + b"\0" * (size - len(out))


def read(path: str) -> bytes:
    if path == "-":
        return b""
    with open(path, "rb") as f:
        return f.read()


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    commands = parser.add_subparsers(dest="command", required=True)
    ffs = commands.add_parser("ffs")
    ffs.add_argument("--guid", required=True)
    ffs.add_argument("--type", choices=FILE_TYPES, required=True)
    ffs.add_argument("--pe")
    ffs.add_argument("--depex-true", action="store_true")
    ffs.add_argument("--freeform", action="append", default=[], metavar="GUID=FILE")
    ffs.add_argument("--raw", action="append", default=[], metavar="FILE")
    ffs.add_argument("-o", "--output", required=True)
    fv = commands.add_parser("fv")
    fv.add_argument("-o", "--output", required=True)
    fv.add_argument("files", nargs="+")
    rom = commands.add_parser("rom")
    rom.add_argument("--vendor", type=lambda s: int(s, 0), default=0x1B36)
    rom.add_argument("--device", type=lambda s: int(s, 0), default=0x0005)
    rom.add_argument("-o", "--output", required=True)
    rom.add_argument("image")
    args = parser.parse_args(argv[1:])

    if args.command == "ffs":
        sections = [section(SECTION_DEPEX, DEPEX_TRUE)] if args.depex_true else []
        if args.pe:
            sections.append(section(SECTION_PE32, read(args.pe)))
        elif args.type != "freeform":
            parser.error("a driver or an application needs --pe")
        for item in args.freeform:
            guid, _, path = item.partition("=")
            sections.append(freeform_section(guid, read(path or "-")))
        sections += [section(SECTION_RAW, read(path)) for path in args.raw]
        out = firmware_file(args.guid, FILE_TYPES[args.type], sections)
    elif args.command == "fv":
        out = volume([read(path) for path in args.files])
    else:
        out = option_rom(read(args.image), args.vendor, args.device)
    with open(args.output, "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
