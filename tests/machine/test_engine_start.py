"""The engine's start under the real firmware: with its setup data behind a foreign section of the same type it
stays and offers the front end; without the setup data it refuses to start and offers nothing."""
import struct
import sys
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from test_probe import BOOT_TIMEOUT, BUILD, firmware_volume, start  # noqa: E402,F401

SETUP_DATA_GUID = "FE612B72-203C-47B1-8560-A66D946EB371"


def driver_file_sections(volume: bytes) -> tuple[str, list[tuple[int, bytes]]]:
    """The first file's name and its sections (type, data after the section header)."""
    header_length, = struct.unpack_from("<H", volume, 48)
    name = volume[header_length:header_length + 16]
    size = int.from_bytes(volume[header_length + 20:header_length + 23], "little")
    sections, offset, end = [], header_length + 24, header_length + size
    while offset < end:
        length = int.from_bytes(volume[offset:offset + 3], "little")
        sections.append((volume[offset + 3], volume[offset + 4:offset + length]))
        offset = (offset + length + 3) & ~3
    return str(uuid.UUID(bytes_le=name)).upper(), sections


def test_the_driver_finds_its_setup_data_behind_a_foreign_section(start):
    machine = start(BUILD / "kova.fv")
    machine.wait_for(r"kova-board: power-on flow returned")


def test_without_its_setup_data_the_driver_offers_nothing(start, tmp_path):
    name, sections = driver_file_sections((BUILD / "kova.fv").read_bytes())
    blob = uuid.UUID(SETUP_DATA_GUID).bytes_le
    kept = [firmware_volume.section(kind, data) for kind, data in sections if not data.startswith(blob)]
    assert len(kept) == len(sections) - 1
    volume = tmp_path / "no_blob.fv"
    volume.write_bytes(firmware_volume.volume([firmware_volume.firmware_file(name, 0x07, kept)]))
    machine = start(volume)
    machine.wait_for(r"kova-board: no front end")
    assert "kova-probe: started" not in machine.text()
