"""The reference board under the real firmware: what a front end finds through the board's services. A stand-in
front end (input_echo) reports on the debug port what reaches it, and the test drives keys and the USB tablet."""
import re
import time
from pathlib import Path

import pytest

from test_probe import BUILD, Machine, firmware_volume

FLASH_SIZE = 16 << 20


@pytest.fixture
def start(tmp_path):
    for f in ("board.rom", "input_echo.fv"):
        assert (BUILD / f).exists(), f"build {f} first (cmake --build build)"
    machines = []

    def starter(volume: Path, extra: tuple[str, ...] = ()) -> Machine:
        machines.append(Machine(tmp_path, volume, extra))
        return machines[-1]

    yield starter
    for m in machines:
        m.stop()


def send_key(machine: Machine, *qcodes: str):
    machine.qmp("send-key", keys=[{"type": "qcode", "data": q} for q in qcodes], **{"hold-time": 30})


def send_pointer(machine: Machine, *events: dict):
    machine.qmp("input-send-event", events=list(events))


def button(name: str, down: bool) -> dict:
    return {"type": "btn", "data": {"button": name, "down": down}}


def test_a_key_and_a_click_sent_from_a_test_arrive_through_the_boards_services(start):
    machine = start(BUILD / "input_echo.fv")
    machine.wait_for(r"kova-echo: ready")
    log = machine.text()
    assert "kova-echo: languages: en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR\n" in log
    assert "kova-echo: first 1024-wide mode 1024x768, set 0 to 1024x768" in log
    assert "UiApp" not in re.search(r"kova-echo: boot options: \[(.*)\]", log).group(1)
    assert "kova-echo: console control: yes, mode 0, graphics 1, locked 0" in log
    assert re.search(r"kova-echo: arrow image: 0, \d+ bytes, png 1", log)

    # Shift chose the capital: it is not reported, and the key is the one left of S.
    send_key(machine, "shift", "a")
    machine.wait_for(r"kova-echo: key scan 0 char 41 shift 80000000 position 32\n")
    send_key(machine, "shift", "tab")
    machine.wait_for(r"kova-echo: key scan 0 char 9 shift 8000000[12] position 48\n")
    # A chord keeps its modifiers and its plain character.
    send_key(machine, "ctrl", "alt", "b")
    machine.wait_for(r"kova-echo: key scan 0 char 62 shift 80000028 position 20\n")

    send_pointer(machine, {"type": "abs", "data": {"axis": "x", "value": 0x4000}},
                 {"type": "abs", "data": {"axis": "y", "value": 0x4000}})
    send_pointer(machine, button("left", True))
    send_pointer(machine, button("left", False))
    machine.wait_for(r"kova-echo: pointer at 511 383 code 6\n(.|\n)*kova-echo: pointer at 511 383 code 0\n")
    # The other four codes: right, third button, wheel up and down.
    for name, code in (("right", 1), ("middle", 4), ("wheel-up", 7), ("wheel-down", 10)):
        send_pointer(machine, button(name, True))
        send_pointer(machine, button(name, False))
        machine.wait_for(rf"kova-echo: pointer at 511 383 code {code}\n")

    # When the power-on flow returns, the board powers the machine off instead of going back to the firmware.
    send_key(machine, "q")
    machine.wait_for(r"kova-board: power-on flow returned 0; powering off")
    deadline = time.monotonic() + 60
    while machine.qmp("query-status")["status"] != "shutdown":
        assert time.monotonic() < deadline, machine.text()
        time.sleep(0.1)


def test_the_board_takes_its_volume_from_the_flash_chip_when_there_is_one(start, tmp_path):
    flash = tmp_path / "flash.bin"
    volume = (BUILD / "input_echo.fv").read_bytes()
    flash.write_bytes(volume + b"\xff" * (FLASH_SIZE - len(volume)))
    # The configuration interface offers a volume without a front end: only the chip's can start one.
    empty = tmp_path / "empty.fv"
    empty.write_bytes(firmware_volume.volume([]))
    machine = start(empty, ("-object", f"memory-backend-file,id=flash,share=on,mem-path={flash},size={FLASH_SIZE}",
                            "-device", "ivshmem-plain,memdev=flash,master=on"))
    machine.wait_for(r"kova-echo: ready")
    assert f"kova-board: volume of {len(volume)} bytes from the flash chip" in machine.text()
