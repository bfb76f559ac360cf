"""The product driver under the real firmware: dispatched from its volume, it registers the strings that travel in
its own image and finds its setup data behind a foreign section of the same type; without the setup data it does not
stay, and leaves nothing behind for the board to call."""

import subprocess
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
