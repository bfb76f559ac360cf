"""The graphical setup under OVMF, as a person meets it: the power-on flow opens setup at 1024 x 768 on "Main" with
the tab bar, a ticking clock and the board's rows; keys and the pointer move a visible focus and open forms; F5
asks before it loads the defaults, and ESC asks before setup is left without saving for the front page."""
import re

import pytest

from harness.screen import near


SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ACCENT = (0xF2, 0xB7, 0x00)
CLOCK = (18, 40, 188, 76)
TAB_BAR = (44, 81, 793, 110)
FORM_AREA = (0, 111, 837, 577)
# Main's rows below its ticking time row: they stand still once the form is drawn.
MAIN_BELOW_CLOCK = (0, 355, 837, 577)


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def dialog_shown(screen):
    """A dialog's band runs across the whole screen below its top edge at y 229."""
    return sum(n for c, n in screen.colours((0, 231, 1024, 235)).items() if near(c, (0x2B, 0x2C, 0x2D), 6)) > 3500


def ready(screen):
    """The frame stands with the focus, drawn in the accent, on an item of the form."""
    return accent_pixels(screen, FORM_AREA) > 50


FIRST_TILE = (90, 105, 246, 227)
SECOND_TILE = (262, 105, 418, 227)


def tile_framed(screen, box):
    """The front page's tile in the box is framed in the accent (its focus)."""
    return sum(n for c, n in screen.colours(box).items() if c[0] > 0xE0 and c[2] < 0x40) > 200


def continue_from_front_page(machine, hold_ms=None):
    """On the front page, its first tile focused: Right to "Continue", and Enter once that tile shows the focus (a key
    that comes within one turn of the loop is dropped); setup ends."""
    press = (lambda key: machine.press(key, hold_ms=hold_ms)) if hold_ms else machine.press
    machine.wait_for_screen(lambda s: tile_framed(s, FIRST_TILE), "the front page, its first tile focused")
    press("right")
    machine.wait_for_screen(lambda s: tile_framed(s, SECOND_TILE), "the focus on Continue")
    press("ret")


@pytest.fixture
def setup(start_machine):
    # Without boot options the power-on flow ends in setup.
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine, re.search(SHOWN, machine.log())


def test_setup_opens_on_main_with_tabs_clock_and_rows(setup, artifacts):
    machine, shown = setup
    assert (int(shown.group(1)), int(shown.group(2))) == (1024, 768)
    assert int(shown.group(4)) > 3, "Main shows the board's rows"
    # The frame reaches the screen in several copies: wait for the one that shows the focus and the chosen tab.
    first = machine.wait_for_screen(lambda s: ready(s) and accent_pixels(s, TAB_BAR) > 20,
                                    "the first item of Main focused and the chosen tab's title in the accent")
    first.save(artifacts / "main.png")
    # The clock ticks: its pixels change within a few seconds.
    machine.wait_for_screen(lambda s: s.crop(CLOCK).differing_pixels(first.crop(CLOCK)) > 0, "the clock ticking")
    # Rows: text in the label grey and the white of values fills the form area.
    colours = first.colours(FORM_AREA)
    assert sum(n for c, n in colours.items() if c[0] > 200 and c[1] > 200 and c[2] > 200) > 200


def changed(before, box, pixels=50):
    return lambda s: s.crop(box).differing_pixels(before.crop(box)) > pixels


def test_keys_move_a_visible_focus_open_forms_and_escape_asks_before_leaving(setup, artifacts):
    machine, _ = setup
    main = machine.wait_for_still_screen(ready, "the first item of Main focused", box=MAIN_BELOW_CLOCK)
    # Enter opens the focused one-of's list, Enter again closes it.
    machine.press("enter")
    options = (452, 133, 789, 354)
    opened = machine.wait_for_still_screen(changed(main, FORM_AREA, 300), "the option list opening", box=options)
    opened.save(artifacts / "options.png")
    machine.press("enter")
    machine.wait_for_screen(lambda s: s.crop(FORM_AREA).differing_pixels(main.crop(FORM_AREA)) < 300,
                            "the option list closing")
    # Down to the next item, a reference to a sub-form, which Enter opens and ESC leaves.
    machine.press("down")
    # The row's own frame shows the accent (the ticking time row changes the form too, so that alone tells nothing).
    reference_row = (26, 397, 768, 418)
    on_reference = machine.wait_for_screen(lambda s: accent_pixels(s, reference_row) > 200, "the focus on the next row")
    on_reference.save(artifacts / "focus.png")
    assert accent_pixels(on_reference, FORM_AREA) > 50, "the focused row shows the accent"
    machine.press("enter")
    values = (440, 125, 837, 300)
    sub_form = machine.wait_for_still_screen(changed(main, values, 800), "the sub-form's rows", box=values)
    sub_form.save(artifacts / "sub_form.png")
    machine.press("esc")
    # Main lists the setup languages, so the focus comes back to the row that it was remembered on.
    # (Compared below the ticking time row, whose digits alone may differ by more.)
    back = machine.wait_for_screen(
        lambda s: s.crop(MAIN_BELOW_CLOCK).differing_pixels(on_reference.crop(MAIN_BELOW_CLOCK)) < 300,
        "Main again, on the reference")
    # Right, anywhere in the form, opens the next tab's form, which slides in.
    machine.press("right")
    tuning = machine.wait_for_still_screen(changed(back, FORM_AREA, 2000), "the next tab's form", box=FORM_AREA,
                                           witness=CLOCK)
    tuning.save(artifacts / "next_tab.png")
    machine.press("f5")
    box = machine.wait_for_screen(dialog_shown, "the defaults question")
    box.save(artifacts / "defaults.png")
    machine.press("enter")
    machine.wait_for_screen(lambda s: not dialog_shown(s), "the question closing")
    machine.press("esc")
    question = machine.wait_for_screen(dialog_shown, "the exit question")
    question.save(artifacts / "exit.png")
    machine.press("enter")
    # The front page, its first tile focused; the next one continues the boot.
    front = machine.wait_for_screen(lambda s: accent_pixels(s, FIRST_TILE) > 200, "the front page")
    front.save(artifacts / "front.png")
    continue_from_front_page(machine)
    machine.wait_for_log(r"kova-setup: setup returned 0\b")


def test_the_pointer_opens_another_tab(setup, artifacts):
    machine, _ = setup
    before = machine.wait_for_screen(ready, "the frame")
    machine.click(44 + 92 * 2 + 40, 95)
    after = machine.wait_for_screen(lambda s: s.crop(FORM_AREA).differing_pixels(before.crop(FORM_AREA)) > 500,
                                    "another form in the page area")
    after.save(artifacts / "tab.png")
