"""Firmware files, volumes and option ROMs, read back the way the firmware reads them."""
import struct
import sys
import uuid
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import firmware_volume as fv  # noqa: E402

DRIVER_GUID = "7E1D5A3C-94B2-4F06-8C1E-35A9D04B6F72"
BLOB_GUID = "FE612B72-203C-47B1-8560-A66D946EB371"
OTHER_GUID = "1F5B3A52-7C0D-4E8A-B6D2-93E4A1C7F058"


def sections_of(body: bytes) -> list[tuple[int, bytes]]:
    out, offset = [], 0
    while offset + 4 <= len(body):
        size = int.from_bytes(body[offset:offset + 3], "little")
        assert size >= 4 and offset + size <= len(body)
        out.append((body[offset + 3], body[offset + 4:offset + size]))
        offset = (offset + size + 3) & ~3
    return out


def files_of(volume: bytes) -> list[dict]:
    header_length, = struct.unpack_from("<H", volume, 48)
    length, = struct.unpack_from("<Q", volume, 32)
    files, offset = [], header_length
    while offset + 24 <= length and volume[offset:offset + 24] != b"\xff" * 24:
        header = volume[offset:offset + 24]
        size = int.from_bytes(header[20:23], "little")
        files.append({"guid": str(uuid.UUID(bytes_le=header[:16])).upper(), "type": header[18], "state": header[23],
                      "header": header, "sections": sections_of(volume[offset + 24:offset + size]), "offset": offset})
        offset = (offset + size + 7) & ~7
    return files


def test_driver_file_in_a_volume_reads_back():
    pe = b"MZ" + bytes(range(256)) * 3
    ffs = fv.firmware_file(DRIVER_GUID, fv.FILE_TYPES["driver"], [
        fv.section(fv.SECTION_DEPEX, fv.DEPEX_TRUE),
        fv.section(fv.SECTION_PE32, pe),
        fv.freeform_section(OTHER_GUID, b""),
        fv.freeform_section(BLOB_GUID, b"blob data"),
        fv.section(fv.SECTION_RAW, b"x"),
    ])
    app = fv.firmware_file(OTHER_GUID, fv.FILE_TYPES["application"], [fv.section(fv.SECTION_PE32, b"MZ!")])
    volume = fv.volume([ffs, app])

    assert len(volume) % 4096 == 0
    assert volume[40:44] == b"_FVH"
    assert sum(struct.unpack(f"<{72 // 2}H", volume[:72])) & 0xFFFF == 0
    blocks, block_size = struct.unpack_from("<II", volume, 56)
    assert blocks * block_size == len(volume) == struct.unpack_from("<Q", volume, 32)[0]

    files = files_of(volume)
    assert [(f["guid"], f["type"]) for f in files] == [(DRIVER_GUID, 0x07), (OTHER_GUID, 0x09)]
    for f in files:
        assert f["offset"] % 8 == 0
        header = bytearray(f["header"])
        assert header[17] == 0xAA and f["state"] == 0xF8
        header[17] = header[23] = 0  # the header checksum is taken without them
        assert sum(header) & 0xFF == 0
    assert files[0]["sections"] == [
        (0x13, bytes([0x06, 0x08])),
        (0x10, pe),
        (0x18, uuid.UUID(OTHER_GUID).bytes_le),
        (0x18, uuid.UUID(BLOB_GUID).bytes_le + b"blob data"),
        (0x19, b"x"),
    ]


def test_sections_are_four_byte_aligned_whatever_their_sizes():
    for sizes in [(1, 2, 3), (4, 5), (0, 0, 7)]:
        ffs = fv.firmware_file(DRIVER_GUID, 7, [fv.section(fv.SECTION_RAW, b"a" * n) for n in sizes])
        assert [len(data) for _, data in sections_of(ffs[24:])] == list(sizes)


def test_oversized_files_are_refused():
    with pytest.raises(ValueError):
        fv.firmware_file(DRIVER_GUID, 7, [b"\0" * (fv.MAX_FILE_SIZE - 10)])


def test_option_rom_layout():
    image = b"MZ" + b"\x11" * 1000
    rom = fv.option_rom(image, 0x1B36, 0x0005)
    assert len(rom) == 1536 and len(rom) % 512 == 0
    signature, blocks, efi_signature, subsystem, machine, compression = struct.unpack_from("<HHIHHH", rom, 0)
    assert (signature, blocks, efi_signature, subsystem, machine, compression) == (0xAA55, 3, 0x0EF1, 11, 0x8664, 0)
    image_offset, pcir_offset = struct.unpack_from("<HH", rom, 22)
    assert (image_offset, pcir_offset) == (64, 28)
    assert rom[64:64 + len(image)] == image
    assert rom[28:32] == b"PCIR"
    vendor, device, _, length, revision = struct.unpack_from("<HHHHB", rom, 32)
    assert (vendor, device, length, revision) == (0x1B36, 0x0005, 24, 0)
    image_blocks, _, code_type, indicator = struct.unpack_from("<HHBB", rom, 28 + 16)
    assert (image_blocks, code_type, indicator) == (3, 3, 0x80)


def test_command_line_builds_the_same_file(tmp_path):
    pe = tmp_path / "x.efi"
    pe.write_bytes(b"MZ" + b"\x22" * 100)
    blob = tmp_path / "blob.bin"
    blob.write_bytes(b"tables")
    out = tmp_path / "x.ffs"
    assert fv.main(["fv", "ffs", "--guid", DRIVER_GUID, "--type", "driver", "--pe", str(pe), "--depex-true",
                    "--freeform", f"{OTHER_GUID}=-", "--freeform", f"{BLOB_GUID}={blob}", "-o", str(out)]) == 0
    assert out.read_bytes() == fv.firmware_file(DRIVER_GUID, 7, [
        fv.section(0x13, fv.DEPEX_TRUE), fv.section(0x10, pe.read_bytes()), fv.freeform_section(OTHER_GUID, b""),
        fv.freeform_section(BLOB_GUID, b"tables")])
