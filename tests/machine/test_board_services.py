"""The reference board's services under the real firmware. A stand-in front end (input_echo) reports on the debug
port what reaches it through them, while the test drives the keyboard and the USB tablet."""

import re
from pathlib import Path

BUILD = Path(__file__).resolve().parents[2] / "build"


def test_a_key_and_a_click_sent_from_a_test_arrive_through_the_boards_services(start_machine):
    machine = start_machine(fv=BUILD / "input_echo.fv")
    machine.wait_for_log(r"^kova-echo: ready$")
    log = machine.log()
    assert "kova-echo: languages: en-US;fr-FR;zh-cht;chs;ja-JP;de-DE;es-ES;ru-RU;ko-KR\n" in log
    assert "kova-echo: first 1024-wide mode 1024x768, set 0 to 1024x768" in log
    assert "UiApp" not in re.search(r"kova-echo: boot options: \[(.*)\]", log).group(1)
    assert "kova-echo: console control: yes, mode 0, graphics 1, locked 0" in log
    assert re.search(r"kova-echo: arrow image: 0, \d+ bytes, png 1", log)

    # Shift chose the capital and is not reported; the key is the one left of S.
    machine.press("shift", "a")
    machine.wait_for_log(r"^kova-echo: key scan 0 char 41 shift 80000000 position 32$")
    # Keys without a character keep their shift, and a chord keeps its modifiers and its plain character.
    machine.press("shift", "tab")
    machine.wait_for_log(r"^kova-echo: key scan 0 char 9 shift 8000000[12] position 48$")
    machine.press("ctrl", "alt", "b")
    machine.wait_for_log(r"^kova-echo: key scan 0 char 62 shift 80000028 position 20$")

    mark = machine.log_mark()
    machine.click(512, 384)
    press = machine.wait_for_log(r"^kova-echo: pointer at 512 384 code 6$", after=mark)
    machine.wait_for_log(r"^kova-echo: pointer at 512 384 code 0$", after=mark + press.end())
    # The other four codes: right and third button, wheel up and down.
    for code, act in ((1, lambda: machine.click(button="right")), (4, lambda: machine.click(button="middle")),
                      (7, lambda: machine.wheel(1)), (10, lambda: machine.wheel(-1))):
        mark = machine.log_mark()
        act()
        machine.wait_for_log(rf"^kova-echo: pointer at 512 384 code {code}$", after=mark)

    # When the power-on flow returns, the board powers the machine off instead of going back to the firmware.
    machine.press("q")
    machine.wait_for_log(r"^kova-board: power-on flow returned 0; powering off$")
    assert machine.wait_exit() == 0


def test_a_usb_mouse_moves_the_same_pointer(start_machine):
    machine = start_machine(fv=BUILD / "input_echo.fv", from_snapshot=False,
                            extra=("-device", "usb-mouse,bus=xhci.0"))
    machine.wait_for_log(r"^kova-board: pointer: USB mouse$")
    machine.wait_for_log(r"^kova-echo: ready$")
    # The emulator hands each event to the first pointer of its list that takes its kind, and moves a USB pointer to
    # the front when the firmware first polls it; query-mice answers with that list in reverse. Until both USB pointers
    # were polled, a relative move can go to the PS/2 mouse, which nothing reads here; after that, a click goes to
    # whichever was polled last, and a click from the tablet would carry the tablet's own position. So the test waits
    # for both, then makes the mouse the one in front.
    def both_usb_pointers_polled():
        return machine.qmp.command("query-mice")[0]["name"] == "QEMU PS/2 Mouse"

    machine.wait_until(both_usb_pointers_polled, "the firmware to poll both USB pointers")
    mouse = next(m for m in machine.qmp.command("query-mice") if m["name"] == "QEMU HID Mouse")
    machine.qmp.command("human-monitor-command", **{"command-line": f"mouse_set {mouse['index']}"})
    machine.qmp.command("input-send-event", events=[{"type": "rel", "data": {"axis": "x", "value": 100}},
                                                    {"type": "rel", "data": {"axis": "y", "value": 50}}])
    mark = machine.log_mark()
    machine.button("left", True)
    machine.wait_for_log(r"^kova-echo: pointer at 612 434 code 6$", after=mark)


def test_a_variable_survives_a_reset(start_machine):
    machine = start_machine(fv=BUILD / "input_echo.fv")
    machine.wait_for_log(r"^kova-echo: ready$")
    assert "kova-echo: stored count 0\n" in machine.log()
    machine.press("w")
    machine.wait_for_log(r"^kova-echo: count 1 written: 0$")
    mark = machine.log_mark()
    machine.press("r")
    # The machine starts again from power-on: the board's first line, then the stand-in reads the count back.
    machine.wait_for_log(r"^kova-board: started", after=mark)
    machine.wait_for_log(r"^kova-echo: stored count 1$", after=mark)
    assert machine.variable("KovaEchoCount", "5b0e9f2a-41c7-4e3d-9a6b-2f81c407d355") == (1).to_bytes(4, "little")
