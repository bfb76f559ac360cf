"""The product driver under the real firmware: dispatched from its volume, it registers the strings that travel in
its own image and finds its setup data behind a foreign section of the same type; without the setup data it does not
stay, and leaves nothing behind for the board to call."""

import struct
import subprocess
import uuid
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
TOOL = ROOT / "tools" / "firmware_volume.py"
DRIVER_FILE = "7E1D5A3C-94B2-4F06-8C1E-35A9D04B6F72"
FOREIGN_SECTION = "1F5B3A52-7C0D-4E8A-B6D2-93E4A1C7F058"

START = r"^kova-setup: start (\S+); own strings (\w+); setup data with (\d+) pages$"


def test_the_driver_starts_with_its_strings_and_setup_data(start_machine):
    machine = start_machine()
    start = machine.wait_for_log(START)
    assert start.group(1) == b"EFI_SUCCESS"
    assert start.group(2) == b"registered"
    assert int(start.group(3)) > 0


def test_without_setup_data_the_driver_does_not_stay(start_machine, tmp_path):
    ffs, volume = tmp_path / "driver.ffs", tmp_path / "no-blob.fv"
    subprocess.run(["/usr/bin/python3", TOOL, "ffs", "--guid", DRIVER_FILE, "--type", "driver", "--pe",
                    BUILD / "KovaSetup.efi", "--depex-true", "--freeform", f"{FOREIGN_SECTION}=-", "-o", ffs],
                   check=True)
    subprocess.run(["/usr/bin/python3", TOOL, "fv", "-o", volume, ffs], check=True)
    machine = start_machine(fv=volume)
    start = machine.wait_for_log(START)
    assert start.group(1) == b"EFI_NOT_FOUND"
    # Nothing of the driver's is left installed: the board finds no front end to call.
    machine.wait_for_log(r"^kova-board: no front end$")


def test_the_volume_carries_the_setup_fonts_as_raw_sections():
    volume = (BUILD / "kova.fv").read_bytes()
    header_length, = struct.unpack_from("<H", volume, 48)
    files, offset = {}, (header_length + 7) & ~7
    while offset + 24 <= len(volume) and volume[offset:offset + 16] != b"\xff" * 16:
        size = int.from_bytes(volume[offset + 20:offset + 23], "little")
        files[uuid.UUID(bytes_le=volume[offset:offset + 16])] = volume[offset + 24:offset + size]
        offset = (offset + size + 7) & ~7
    for guid in ("10131007-9EDD-469F-A07A-6D875C1FF85F", "5C617E2E-B148-41C2-A6BA-886BC6A09420"):
        body = files[uuid.UUID(guid)]
        assert body[3] == 0x19, guid  # a raw section
        assert body[4:8] == b"\x00\x01\x00\x00", guid  # a TrueType font
