"""How the engine's forms look under OVMF, as a person sees them: a focused row button's outline frames its text with
room to spare and the row ends in the arrow of a reference; a dialog's captions stand in the middle of their buttons;
the memory form shows the board's current voltages between its prompts and its values."""
import re

import pytest

from harness.screen import near
from test_gui import CLOCK


SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ACCENT = (0xF2, 0xB7, 0x00)
FORM_AREA = (0, 111, 837, 577)
# Between a memory question's prompt and its value: only a DRAM cell draws there.
DRAM_CELLS = (350, 111, 445, 577)


def points(screen, box, wanted):
    left, top, right, bottom = box
    return [(x, y) for y in range(top, bottom) for x in range(left, right) if wanted(screen.pixel(x, y))]


def accent_points(screen, box):
    return points(screen, box, lambda c: near(c, ACCENT))


def white(colour):
    return all(channel > 215 for channel in colour[:3])


@pytest.fixture
def setup(start_machine):
    # Without boot options the power-on flow ends in setup.
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine


def test_a_focused_row_button_frames_its_text_and_a_reference_shows_its_arrow(setup, artifacts):
    machine = setup
    # Main opens on its language list; the next row is the reference to the system information.
    main = machine.wait_for_screen(lambda s: len(accent_points(s, (440, 111, 800, 577))) > 50, "Main's first item")
    # The outline's left edge is the only accent left of the rows' text (headings start where the text does).
    left_edge = (0, 115, 31, 577)
    machine.press("down")
    focused = machine.wait_for_screen(lambda s: len(accent_points(s, left_edge)) > 10, "the reference focused")
    focused.save(artifacts / "reference.png")
    outline = accent_points(focused, left_edge)
    top = min(y for _, y in outline)
    bottom = max(y for _, y in outline)
    text = points(focused, (0, top + 2, 440, bottom - 1), white)
    assert text, "the reference's title in white"
    assert min(x for x, _ in text) - min(x for x, _ in outline) >= 4, "the outline starts before the text"
    assert (top + bottom) / 2 - 4 <= sum(y for _, y in text) / len(text) <= (top + bottom) / 2 + 4, \
        "the title in the middle of its box"
    arrow = points(focused, (768, top, 800, bottom + 1), lambda c: c[0] > 120 and abs(c[0] - c[2]) < 30)
    assert arrow, "the row ends in its arrow"
    assert main.crop(FORM_AREA).differing_pixels(focused.crop(FORM_AREA)) > 0


def test_a_dialogs_captions_stand_in_the_middle_of_their_buttons(setup, artifacts):
    machine = setup
    machine.wait_for_screen(lambda s: len(accent_points(s, FORM_AREA)) > 50, "Main's first item")
    machine.press("esc")
    # "Ok" is focused: a filled accent box with its caption in the dark.
    buttons = (400, 480, 900, 640)
    asked = machine.wait_for_screen(lambda s: len(accent_points(s, buttons)) > 2000, "the exit question")
    asked.save(artifacts / "question.png")
    box = accent_points(asked, buttons)
    top, bottom = min(y for _, y in box), max(y for _, y in box)
    left, right = min(x for x, _ in box), max(x for x, _ in box)
    caption = points(asked, (left, top, right + 1, bottom + 1), lambda c: all(channel < 90 for channel in c[:3]))
    assert caption, "the caption is drawn dark on the accent"
    middle = sum(y for _, y in caption) / len(caption)
    assert abs(middle - (top + bottom) / 2) <= 3, f"caption at {middle}, box {top}-{bottom}"
    machine.press("esc")


def test_the_memory_form_shows_the_boards_voltages_beside_its_questions(setup, artifacts):
    machine = setup
    main = machine.wait_for_screen(lambda s: len(accent_points(s, FORM_AREA)) > 50, "Main's first item")
    assert not points(main, DRAM_CELLS, white), "Main has no DRAM cells"
    machine.press("right")
    # The form slides in; each screen is read once it is at rest.
    screen = machine.wait_for_still_screen(lambda s: s.crop(FORM_AREA).differing_pixels(main.crop(FORM_AREA)) > 800,
                                           "Tuning", box=FORM_AREA, witness=CLOCK)
    # Down to the voltages, which follow the processor's settings: each key once the one before moved the focus.
    def reading(screen):
        return len(points(screen, DRAM_CELLS, lambda c: c[0] > 140 and abs(c[0] - c[2]) < 30)) > 30

    for _ in range(24):
        if reading(screen):
            break
        machine.press("down")
        before = screen
        screen = machine.wait_for_still_screen(
            lambda s: s.crop(FORM_AREA).differing_pixels(before.crop(FORM_AREA)) > 0, "the focus moving down",
            box=FORM_AREA)
    screen.save(artifacts / "voltages.png")
    assert reading(screen), "a voltage reading between its question's prompt and its value"
