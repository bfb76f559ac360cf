"""The board's setup forms and information services under OVMF: the board installs its services and registers its
forms, and the driver reads the setup data that the build made from those forms, every page of it."""
import re
from pathlib import Path

LISTING = Path(__file__).resolve().parents[2] / "build" / "generated" / "forms" / "setup_blob.txt"
START = r"^kova-setup: start (\S+); own strings (\w+); setup data with (\d+) pages$"


def test_the_board_registers_its_forms_and_the_driver_reads_all_their_pages(start_machine):
    pages = len(re.findall(r"^  page \d+ form", LISTING.read_text(), re.MULTILINE))
    assert pages > 20, "the listing names the board's pages"
    machine = start_machine(from_snapshot=True)
    for service in ("board information", "overlay window", "setup driver", "board strings", "tool list"):
        assert machine.wait_for_log(rf"^kova-board: {service}: (\w+)$").group(1) == b"0", service
    start = machine.wait_for_log(START)
    assert start.group(1) == b"EFI_SUCCESS"
    assert int(start.group(3)) == pages
    assert machine.wait_for_log(r"^kova-board: driver health count: (\w+)$").group(1) == b"0"
