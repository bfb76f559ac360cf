"""Another driver's SendForm on the product's form browser, under OVMF: the send_form image stands in for the
power-on flow beside the product's driver and calls SendForm on the test driver's forms. The graphical setup shows
them, ESC returns to the caller, and the caller can do that ten times in one boot without setup's pool growing. At
1280 x 1024 (a display with no 1024-wide mode) the frame is laid out for the bigger screen."""
import re
from pathlib import Path

import pytest

from machine import variables as store
from harness.screen import near

BUILD = Path(__file__).resolve().parents[2] / "build"

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ENTRY = (r"kova-sendform: entry (\d+) of (\d+): (\d+) form sets, status (\w+), action (\d+); entry (\d+) us; "
         r"pool (-?\d+) KiB over the start, peak (-?\d+) KiB above the entry; stack (\d+) KiB")
PLAN_GUID = "2c9d4e71-83a5-4f16-b07e-51c29a6d3f84"
LARGE_SCREEN = 1


def plan(calls, flags=0):
    return [("KovaSendFormPlan", PLAN_GUID, store.DEFAULT_ATTRIBUTES, bytes([calls, flags]))]


def accent_pixels(screen, box):
    return sum(n for c, n in screen.colours(box).items() if near(c, (0xF2, 0xB7, 0x00)))


@pytest.fixture
def send_form(start_machine):
    assert (BUILD / "send_form.fv").exists(), "build send_form.fv first (cmake --build build)"

    def start(calls, flags=0):
        return start_machine(fv=BUILD / "send_form.fv", set_variables=plan(calls, flags))

    return start


def shown_count(machine):
    return len(re.findall(SHOWN, machine.log()))


def test_send_form_shows_the_callers_forms_and_returns_to_it_ten_times(send_form, artifacts):
    machine = send_form(10)
    for i in range(1, 11):
        machine.wait_until(lambda: shown_count(machine) >= i, f"setup shown for the {i}th SendForm", timeout=180)
        screen = machine.wait_for_screen(lambda s: accent_pixels(s, (0, 111, 837, 577)) > 50, "a focused row")
        if i == 1:
            screen.save(artifacts / "send_form.png")
        machine.press("esc")
        machine.wait_for_log(ENTRY.replace(r"entry (\d+) of", f"entry {i} of"), timeout=120)
    machine.wait_for_log(r"kova-sendform: done")
    log = machine.log()
    entries = [m for m in re.finditer(ENTRY, log)]
    assert "kova-sendform: form browsers: 1" in log, "the product's browser serves the platform"
    for shown in re.findall(SHOWN, log):
        assert shown[:2] == ("1024", "768")
        assert int(shown[3]) > 3, "the test driver's rows"
    # Each SendForm returned success to its caller with no action asked for.
    assert [(m.group(4), m.group(5)) for m in entries] == [("0", "0")] * 10
    # What setup holds in pool once it returned stays put from the second entry on.
    pool = [int(m.group(7)) for m in entries]
    assert pool[-1] - pool[1] <= 256 * 8, pool


def test_at_1280_by_1024_the_frame_scales_to_the_screen(send_form, artifacts):
    machine = send_form(1, LARGE_SCREEN)
    machine.wait_for_log(SHOWN, timeout=180)
    shown = re.search(SHOWN, machine.log())
    assert (shown.group(1), shown.group(2)) == ("1280", "1024")
    screen = machine.wait_for_screen(lambda s: accent_pixels(s, (0, 140, 1046, 770)) > 50, "a focused row")
    screen.save(artifacts / "large.png")
    assert screen.size == (1280, 1024)
    # The frame's dark band fills the bottom right corner, as it fills the corner of 1024 x 768.
    corner = screen.colours((1200, 960, 1280, 1024))
    assert sum(n for c, n in corner.items() if max(c) < 0x60) > 0.9 * 80 * 64, corner
    # The focused row's accent reaches past where 1024 x 768 ends it: the rows are 1.25 times as wide.
    assert accent_pixels(screen, (840, 140, 1046, 770)) > 0
    machine.press("esc")
    machine.wait_for_log(r"kova-sendform: done")
