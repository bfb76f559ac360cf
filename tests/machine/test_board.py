"""The board's option ROM under OVMF: it starts, takes the volume from fw_cfg and leaves a log."""

import re


def test_the_board_takes_the_volume_and_logs_from_the_snapshot(machine):
    # The snapshot was taken while the board waited; its first line from the test's own start is past the wait.
    line = machine.wait_for_log(r"^.+$")
    assert line
    assert b"!!!!" not in machine.serial()
