"""What the board keeps for the power-on flow across starts: a machine whose user never saved a setup timeout
waits 10 s for the hot keys, as `./run` starts it, although the firmware underneath writes "Timeout" = 0 at every
start; and a recorded failed start asks the user, whose F1 enters setup."""

import struct

from machine import variables as store

HOLD_MS = 150


def test_as_run_starts_it_the_hot_keys_get_ten_seconds_and_f2_asks_for_setup(start_machine):
    machine = start_machine(as_run=True)
    machine.wait_for_log(r"kova-setup: waiting 100 tenths")
    machine.press("f2", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-setup: wait over: setup 1")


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
