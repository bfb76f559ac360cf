"""The graphical setup's dialogs under OVMF, used by keyboard and by mouse as a person would: changes stay in the
cache until F10's summary, which lists them as "Prompt [old]->[new]"; its Ok saves, logs and resets, and after the
restart "Setup" holds the values and "Last Modified" lists them. F5 loads the defaults, F1 shows the help, ESC and
Ok leave without saving; a password is set, cannot be changed without the current one and is asked at power-on;
another language redraws the frame at once."""
import re

from harness import keys
from harness.screen import near
from test_gui import CLOCK, MAIN_BELOW_CLOCK, continue_from_front_page

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
LOG_GUID = "4034591c-48ea-4cdc-864f-e7cb61cfd0f2"
ACCENT = (0xF2, 0xB7, 0x00)
FORM_AREA = (0, 111, 837, 577)
TAB_BAR = (44, 81, 793, 110)
BAND = (0, 240, 1024, 560)
TOP_BAR = (202, 41, 1014, 71)
BOTTOM_BAR = (0, 708, 1024, 737)
MONITOR = (844, 120, 1024, 680)
PRESET, CURVE = 456, 65


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def white_pixels(screen, box):
    return sum(n for c, n in screen.colours(box).items() if min(c) > 200)


def ready(screen):
    return accent_pixels(screen, FORM_AREA) > 50


def changed(before, box, pixels=50):
    return lambda s: s.crop(box).differing_pixels(before.crop(box)) > pixels


BAND_COLOUR = (0x2B, 0x2C, 0x2D)


def dialog_shown(screen):
    """A dialog's band runs across the whole screen below its top edge at y 229."""
    return sum(n for c, n in screen.colours((0, 231, 1024, 235)).items() if near(c, BAND_COLOUR, 6)) > 3500


def open_setup(start_machine):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine, machine.wait_for_still_screen(ready, "Main with its first item focused", box=MAIN_BELOW_CLOCK)


def setup_bytes(machine):
    return machine.variable("Setup", SETUP_GUID)


def key(machine, name, description, box=FORM_AREA, pixels=20):
    """Presses a key and waits until the screen shows its effect and has come to rest (lists and pages open over a
    few frames), so that the next key is not sent while this one is still being taken."""
    before = machine.screenshot()
    machine.press(name)
    return machine.wait_for_still_screen(changed(before, box, pixels), description, box=box)


def next_option(machine, artifacts=None):
    """The focused one-of's next option, chosen from its list."""
    opened = key(machine, "enter", "the option list open", pixels=300)
    marked = key(machine, "down", "the next option marked")
    closed = key(machine, "enter", "the option list closed", pixels=300)
    if artifacts:
        artifacts.mkdir(parents=True, exist_ok=True)
        opened.save(artifacts / "list_open.png")
        marked.save(artifacts / "list_marked.png")
        closed.save(artifacts / "list_closed.png")
    return closed


def to_boot(machine):
    """Right along the tabs to the Boot tab, whose form opens with its first item (fast boot) focused; the screen
    once the form has slid into place, which the clock ticking beside a still form tells from a firmware that drew
    nothing for a while."""
    for _ in range(4):
        key(machine, "right", "the next tab", TAB_BAR)
    return machine.wait_for_still_screen(ready, "the Boot form in place", box=FORM_AREA, witness=CLOCK)


# Main's rows that lead to sub-forms, under the language question.
SYSTEM_INFO_ROW = (26, 397, 768, 418)
SECURITY_ROW = (26, 431, 768, 452)


def open_security(machine):
    """From Main's first item down to "Security" and into its form, each key once the one before shows."""
    machine.press("down")
    machine.wait_for_screen(lambda s: accent_pixels(s, SYSTEM_INFO_ROW) > 200, "the focus on System Information")
    machine.press("down")
    on_row = machine.wait_for_screen(lambda s: accent_pixels(s, SECURITY_ROW) > 200, "the focus on Security")
    machine.press("enter")
    return machine.wait_for_still_screen(changed(on_row, FORM_AREA, 1500), "the Security form", box=FORM_AREA)


def test_f10_lists_the_changes_and_ok_saves_logs_and_resets(start_machine, artifacts):
    machine, _ = open_setup(start_machine)
    stored = setup_bytes(machine)
    timeout = machine.variable("Timeout")
    to_boot(machine)
    # A one-of: fast boot, chosen from its list. (The host tests change a number as well.)
    edited = next_option(machine)
    edited.save(artifacts / "edited.png")
    assert setup_bytes(machine) == stored and machine.variable("Timeout") == timeout, "the edits stay in the cache"
    del timeout
    machine.press("f10")
    summary = machine.wait_for_screen(dialog_shown, "the save summary")
    summary.save(artifacts / "summary.png")
    assert white_pixels(summary, (256, 315, 768, 600)) > 300, "the change lines in the list"
    mark = machine.log_mark()
    machine.press("enter")
    # Ok saves and resets: the machine starts again and opens setup.
    machine.wait_for_log(SHOWN, timeout=300, after=mark)
    after = setup_bytes(machine)
    assert after[4] == 1, "fast boot saved"
    log = machine.variable("BiosEventLog", LOG_GUID).decode("utf-16-le").split("\0")
    assert re.fullmatch(r"\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\]", log[0]), log
    assert any(re.fullmatch(r".+ \[Disabled\]->\[Enabled\]", line) for line in log[1:]), log
    machine.wait_for_screen(ready, "setup again after the restart")
    # "Last Modified" in the bottom bar, by the pointer.
    machine.click(99, 721)
    viewer = machine.wait_for_screen(dialog_shown, "the Last Modified viewer")
    viewer.save(artifacts / "last_modified.png")
    assert white_pixels(viewer, (256, 315, 768, 600)) > 300
    machine.press("esc")
    machine.wait_for_screen(lambda s: not dialog_shown(s) and ready(s), "the frame again")


def test_defaults_help_and_leaving_without_saving(start_machine, artifacts):
    machine, _ = open_setup(start_machine)
    stored = setup_bytes(machine)
    to_boot(machine)
    edited = next_option(machine)
    machine.press("f5")
    box = machine.wait_for_screen(dialog_shown, "the defaults question")
    box.save(artifacts / "defaults.png")
    machine.press("enter")
    machine.wait_for_screen(lambda s: not dialog_shown(s) and changed(edited, FORM_AREA)(s), "the defaults shown")
    machine.press("f1")
    help_box = machine.wait_for_screen(dialog_shown, "the help")
    help_box.save(artifacts / "help.png")
    assert white_pixels(help_box, (225, 279, 825, 524)) > 1000, "the key list"
    machine.press("enter")
    back = machine.wait_for_screen(lambda s: not dialog_shown(s), "the help closing")
    # The defaults gave the focus back to the Boot tab; enter takes it into the form, to its first item.
    key(machine, "enter", "the focus in the form")
    next_option(machine)
    machine.press("esc")
    leave = machine.wait_for_screen(dialog_shown, "the exit question")
    leave.save(artifacts / "exit.png")
    machine.press("enter")
    # The front page, its first tile focused; the next one, "Continue", ends setup.
    continue_from_front_page(machine)
    machine.wait_for_log(r"kova-setup: setup returned 0\b")
    assert setup_bytes(machine) == stored, "nothing was saved"
    del back


def test_another_language_redraws_the_frame_at_once(start_machine, artifacts):
    machine, main = open_setup(start_machine)
    monitor = main.crop(MONITOR)
    assert white_pixels(main, MONITOR) > 100, "the monitor column shows readings"
    # The language button, first in the top bar, opens the list under it, its mark on the language shown. The pointer
    # on the button shows a tooltip there first, so only the mark tells the list.
    machine.click(278, 56)
    listed = machine.wait_for_still_screen(lambda s: accent_pixels(s, (220, 76, 456, 96)) > 2000,
                                           "the language list, drawn whole", box=(216, 73, 462, 293))
    listed.save(artifacts / "languages.png")
    # Enter only once the mark stands on the second row: a key that comes within one turn of the loop is dropped.
    machine.press("down")
    machine.wait_for_screen(lambda s: accent_pixels(s, (220, 100, 456, 120)) > 2000, "the mark on Français")
    machine.press("enter")
    list_area = (216, 180, 460, 290)
    french = machine.wait_for_screen(lambda s: all(s.crop(box).differing_pixels(main.crop(box)) > 100
                                                   for box in (TAB_BAR, TOP_BAR, BOTTOM_BAR)) and
                                     s.crop(list_area).differing_pixels(listed.crop(list_area)) > 500,
                                     "the list gone, and tabs and both bars in French")
    french.save(artifacts / "french.png")
    del monitor


FIELDS = (530, 290, 830, 410)


def type_into_field(machine, text):
    """Types into the focused field one key at a time, each seen on the screen, then Enter to the next field."""
    for character in text + "\n":
        before = machine.screenshot()
        machine.press(*keys.chord_for_character(character))
        machine.wait_for_screen(changed(before, FIELDS, 5), f"{character!r} in the field")


def test_a_password_is_set_kept_and_asked_at_power_on(start_machine, artifacts):
    machine, _ = open_setup(start_machine)
    # Main: the language, "System Information", then "Security" with the passwords.
    security = open_security(machine)
    machine.press("down")  # the user password, asked at power-on
    on_user = machine.wait_for_still_screen(changed(security, FORM_AREA, 20), "the user password focused",
                                            box=FORM_AREA)
    machine.press("enter")
    page = machine.wait_for_screen(dialog_shown, "the password page")
    page.save(artifacts / "password_new.png")
    type_into_field(machine, "kova1")
    type_into_field(machine, "kova1")
    machine.click(560, 544)  # Ok
    machine.wait_for_screen(lambda s: not dialog_shown(s), "the Security form again")
    del on_user
    # Now the current password is asked for: without it the new one is refused.
    machine.press("enter")
    again = machine.wait_for_screen(dialog_shown, "the password page with the current field")
    again.save(artifacts / "password_current.png")
    type_into_field(machine, "")
    type_into_field(machine, "abcd")
    type_into_field(machine, "abcd")
    machine.click(560, 544)
    # The refusal's box has no fields: where the current password's field was, the band shows.
    field = (545, 305, 815, 325)
    refused = machine.wait_for_screen(lambda s: dialog_shown(s) and sum(
        n for c, n in s.colours(field).items() if near(c, BAND_COLOUR, 6)) > 4000, "the refusal")
    refused.save(artifacts / "password_refused.png")
    machine.press("enter")
    machine.wait_for_screen(dialog_shown, "the password page once more")
    machine.press("esc")
    machine.wait_for_screen(lambda s: not dialog_shown(s), "the Security form")
    machine.press("f10")
    machine.wait_for_screen(dialog_shown, "the save summary")
    mark = machine.log_mark()
    machine.press("enter")
    machine.wait_for_log(r"kova-setup: password prompt", timeout=240, after=mark)
    prompt = machine.screenshot()
    prompt.save(artifacts / "power_on_prompt.png")
    machine.type_text("kova1\n")
    machine.wait_for_log(SHOWN, timeout=180, after=mark)


def test_a_click_on_a_field_shows_the_keypad_in_its_frame(start_machine, artifacts):
    machine, _ = open_setup(start_machine)
    security = open_security(machine)
    key(machine, "down", "the user password focused")
    machine.press("enter")
    page = machine.wait_for_screen(dialog_shown, "the password page")
    machine.click(680, 315)  # the new password's field
    orange = (0xF0, 0x80, 0x40)
    shown = machine.wait_for_screen(lambda s: sum(n for c, n in s.colours((0, 0, 1024, 768)).items()
                                                  if near(c, orange, 12)) > 300, "the keypad's frame")
    shown.save(artifacts / "keypad.png")
    # A key of the keypad types into the field, as the keyboard would. The field's text starts at its left; the
    # pointer, which rested on the field and now goes to the keypad, is right of it.
    machine.click(857, 555)
    typed = machine.wait_for_screen(changed(shown, (542, 302, 640, 328), 5), "the keypad's key in the field")
    typed.save(artifacts / "keypad_typed.png")
    del security, page


def test_the_exit_tabs_rows_ask_before_they_act(start_machine, artifacts):
    machine, main = open_setup(start_machine)
    machine.click(747, 91)  # the Exit tab
    exit_tab = machine.wait_for_still_screen(changed(main, FORM_AREA, 1500), "the Exit form", box=FORM_AREA,
                                             witness=CLOCK)
    key(machine, "down", "the next row focused")
    machine.press("enter")
    asked = machine.wait_for_screen(dialog_shown, "the row's question")
    asked.save(artifacts / "exit_row.png")
    machine.press("esc")
    machine.wait_for_screen(lambda s: not dialog_shown(s), "the question gone")
    assert machine.variable("BiosEventLog", LOG_GUID) is None, "nothing was saved or logged"
    del exit_tab


# "Failed Starts Before Recovery" on the Tuning tab: a number from 1 to 11, 3 by default.
RETRIES_FIELD = (452, 465, 788, 487)


def test_a_number_out_of_range_is_refused_with_a_message(start_machine, artifacts):
    machine, _ = open_setup(start_machine)
    key(machine, "right", "the Tuning tab", TAB_BAR)
    machine.wait_for_still_screen(ready, "the Tuning form", box=FORM_AREA, witness=CLOCK)
    for _ in range(8):
        focused = key(machine, "down", "the next item focused")
    machine.press("9")
    machine.wait_for_screen(changed(focused, RETRIES_FIELD, 5), "the digit in the field")
    machine.press("9")
    machine.press("ret")
    refused = machine.wait_for_still_screen(dialog_shown, "the ERROR / Invalid Input Range box")
    refused.save(artifacts / "range_error.png")
    machine.press("ret")
    machine.wait_for_screen(lambda s: not dialog_shown(s), "the box closed")
    back = machine.wait_for_still_screen(ready, "the form again", box=FORM_AREA)
    # The field shows its old value again, and the focus is back on it.
    assert back.crop(RETRIES_FIELD).differing_pixels(focused.crop(RETRIES_FIELD)) < 20
