"""The engine's text-mode front end on the real console: a runner assembles it over the firmware's forms, opens
one of them, and the test changes a choice with the plus key and saves with F10. A key is sent only after the
runner handed on the one before."""
import re

import pytest

from test_probe import BUILD, Machine


@pytest.fixture
def machine(tmp_path):
    assert (BUILD / "text_runner.fv").exists(), "build text_runner.fv first (cmake --build build)"
    m = Machine(tmp_path, BUILD / "text_runner.fv", ())
    yield m
    m.stop()


def test_a_firmware_form_is_edited_and_saved_through_the_text_front_end(machine):
    ready = machine.wait_for(r"kova-text: application: (\w+), (\d+) pages, screen (\d+)x(\d+)")
    assert ready.group(1) == "0" and int(ready.group(2)) > 1, ready.group(0)
    # The title line carries the built-in year "2020" (four digits read as hexadecimal); the version line the numbers
    # of the running firmware, from the board's version provider.
    title = machine.wait_for(r"kova-text: title bar: (.*)\n").group(1)
    footer = machine.wait_for(r"kova-text: footer: (.*)\n").group(1)
    assert "Copyright (C) 2020" in title and "%" not in title, title
    assert re.search(r"Version \d\.\d\d\.\d{4}\. Copyright \(C\) \d{4} ", footer) and "%" not in footer, footer
    opened = machine.wait_for(r'kova-text: opened "([^"]*)": (.*) = (\d+)\n')
    before = int(opened.group(3))
    machine.qmp("send-key", keys=[{"type": "qcode", "data": "kp_add"}])
    machine.wait_for(r"kova-text: read key 1:")
    changed = machine.wait_for(r"kova-text: changed: (.*) = (\d+)\n")
    assert changed.group(1) == opened.group(2)
    assert int(changed.group(2)) != before
    machine.qmp("send-key", keys=[{"type": "qcode", "data": "f10"}])
    assert machine.wait_for(r"kova-text: saved: (\d)").group(1) == "1"
    machine.wait_for(r"kova-text: done")
