"""The POST front end's boxes on the real console under OVMF: a stand-in front end runs the message box twice, the
choice menu, the info, option and progress boxes and the input form, and reports what each returned. A key is sent
only after the console handed out the one before, so that none is taken for type-ahead."""
import pytest

from test_probe import BUILD, Machine


@pytest.fixture
def machine(tmp_path):
    assert (BUILD / "dialog_echo.fv").exists(), "build dialog_echo.fv first (cmake --build build)"
    m = Machine(tmp_path, BUILD / "dialog_echo.fv", ())
    yield m
    m.stop()


class Keys:
    def __init__(self, machine):
        self.machine = machine
        self.sent = 0

    def press(self, *names):
        for name in names:
            self.machine.qmp("send-key", keys=[{"type": "qcode", "data": name}])
            self.sent += 1
            self.machine.wait_for(rf"kova-dialogs: read key {self.sent}\n")


def test_every_box_works_on_the_real_console_also_a_second_time(machine):
    keys = Keys(machine)
    machine.wait_for(r"kova-dialogs: screen \d+x\d+")

    machine.wait_for(r"message box 1 ready")
    keys.press("right", "ret")
    assert machine.wait_for(r"message box 1: (\w+) pressed (\d+)").groups() == ("0", "1")
    keys.press("ret")
    assert machine.wait_for(r"message box 2: (\w+) pressed (\d+)").groups() == ("0", "0")

    machine.wait_for(r"menu ready")
    keys.press("down", "ret")  # from Ok past the disabled Cancel to Yes
    assert machine.wait_for(r"menu: (\w+) chosen (\d+)").groups() == ("0", "2")

    assert machine.wait_for(r"info box: (\w+)").group(1) == "0"

    machine.wait_for(r"option box ready")
    keys.press("right", "right", "ret")
    assert machine.wait_for(r"option box: (\w+) pressed (\d+)").groups() == ("0", "2")

    assert machine.wait_for(r"progress box: (\w+) (\w+)").groups() == ("0", "0")

    machine.wait_for(r"form ready")
    keys.press("1", "a", "2", "down", "b", "3", "c", "ret")
    assert machine.wait_for(r"form: (\w+) digits (\S*) letters (\S*)").groups() == ("0", "12", "bc")

    assert machine.wait_for(r"unchanged flush wrote (\d+)").group(1) == "0"
    machine.wait_for(r"kova-dialogs: done")
    # OVMF mirrors the console to the serial port: what the boxes wrote is there, the first box twice.
    serial = machine.serial.read_text(errors="replace")
    assert serial.count("Go on with the test?") == 2
    for text in ("Question", "Boot Menu", "An information box", "Three buttons", "50%"):
        assert text in serial, text
