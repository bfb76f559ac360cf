"""What the board keeps for the power-on flow across starts: a recorded failed start asks the user, whose F1 enters
setup."""

import struct

from machine import variables as store

HOLD_MS = 150


def test_a_recorded_start_failure_asks_and_f1_enters_setup(start_machine, tmp_path):
    record = tmp_path / "start-failure"
    record.write_bytes(bytes((1, 0)))
    timeout = ("Timeout", store.GLOBAL_VARIABLE, store.DEFAULT_ATTRIBUTES, struct.pack("<H", 30))
    machine = start_machine(set_variables=[timeout],
                            extra=["-fw_cfg", f"name=opt/kova/start-failure,file={record}"])
    machine.wait_for_log(r"kova-board: start failure: asking")
    machine.press("f1", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-board: start failure: answer 1")
    machine.wait_for_log(r"kova-setup: wait over: setup 1")
