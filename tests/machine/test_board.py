"""The board's option ROM under OVMF: it takes the volume that the host hands over, publishes and dispatches it."""

import re
from pathlib import Path

import pytest

BUILD = Path(__file__).resolve().parents[2] / "build"


@pytest.mark.parametrize("from_snapshot, source", [(True, "opt/fv"), (False, "the flash chip")],
                         ids=["from-snapshot", "full-boot"])
def test_the_board_publishes_and_dispatches_the_volume_it_is_given(start_machine, from_snapshot, source):
    machine = start_machine(from_snapshot=from_snapshot)
    taken = machine.wait_for_log(r"^kova-board: volume of (\d+) bytes from (.+)$")
    # The size proves that the volume is this start's and not one that a snapshot remembered.
    assert int(taken.group(1)) == (BUILD / "kova.fv").stat().st_size
    # A snapshot is taken while the board waits for fw_cfg; a full boot finds the volume in the flash chip first.
    assert taken.group(2).decode() == source
    assert machine.wait_for_log(r"^kova-board: volume published: (\w+)$").group(1) == b"0"
    assert machine.wait_for_log(r"^kova-board: dispatch (\w+)$").group(1) == b"0"
    machine.wait_for_log(r"^kova-board: controllers connected$")
    if from_snapshot:
        # The board's first line was written before the snapshot; the test's own log starts after it.
        assert not re.search(r"kova-board: started", machine.log())
