"""OVMF's own forms inside the graphical setup: they are listed on "Advanced" (form 10010), each opens under it with
a back row, and ESC there leads back to the list instead of asking whether to leave setup; a form that its driver
rebuilds while it is shown (a VLAN added) stays open with its new rows."""
import pytest

from harness.screen import near


SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
FORM = r"kova-setup: form (\d+) shows (\d+) rows"
DRIVER_LIST = 10010
ACCENT = (0xF2, 0xB7, 0x00)
BACK_ROW = (30, 120, 820, 150)
BAND = (0, 231, 1024, 235)
FORM_AREA = (0, 111, 837, 577)
LAST_ROWS = (30, 500, 820, 577)


def dialog_shown(screen):
    return sum(n for c, n in screen.colours(BAND).items() if near(c, (0x2B, 0x2C, 0x2D), 6)) > 3500


@pytest.fixture
def setup(start_machine):
    # Without boot options the power-on flow ends in setup.
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine


def accent_in(box):
    return lambda s: sum(n for c, n in s.colours(box).items() if near(c, ACCENT)) > 100


def press_and_wait(machine, key, pixels=20):
    """Presses a key and waits until the form area shows its effect and is at rest again: setup drops a key that
    comes while the one before is still being taken."""
    before = machine.screenshot()
    machine.press(key)
    machine.wait_for_still_screen(lambda s: s.crop(FORM_AREA).differing_pixels(before.crop(FORM_AREA)) > pixels,
                                  f"the form after {key}", box=FORM_AREA)


def open_form(machine, keys):
    """Presses the keys and returns the form id that the last of them opened, once the form stands drawn."""
    mark = machine.log_mark()
    for key in keys:
        machine.press(key)
    form = int(machine.wait_for_log(FORM, after=mark).group(1))
    machine.wait_for_still_screen(lambda s: True, f"form {form} drawn", box=FORM_AREA)
    return form


def test_another_drivers_form_opens_under_the_driver_list_and_escape_leads_back(setup, artifacts):
    machine = setup
    # Right along the tabs to "Advanced", whose last rows are OVMF's form sets; a key once the form before shows.
    assert open_form(machine, ["right"]) != DRIVER_LIST
    assert open_form(machine, ["right"]) == DRIVER_LIST
    machine.press("end")
    machine.wait_for_screen(accent_in(LAST_ROWS), "the focus on the list's last entry")
    form = open_form(machine, ["enter"])
    assert form != DRIVER_LIST, "the last entry opens another driver's form"
    opened = machine.wait_for_screen(accent_in(BACK_ROW), "the form's back row with its title path")
    opened.save(artifacts / "driver_form.png")
    back = open_form(machine, ["esc"])
    assert back == DRIVER_LIST, "ESC leads back to the list"
    machine.wait_for_screen(accent_in(LAST_ROWS), "the focus back on the entry it left, in sight")
    listed = machine.screenshot()
    listed.save(artifacts / "driver_list.png")
    assert not dialog_shown(listed), "and asks nothing"


def test_a_form_that_its_driver_rebuilds_stays_open_with_its_new_rows(setup, artifacts):
    machine = setup
    assert open_form(machine, ["right"]) != DRIVER_LIST
    assert open_form(machine, ["right"]) == DRIVER_LIST
    machine.press("end")
    machine.wait_for_screen(accent_in(LAST_ROWS), "the focus on the list's last entry")
    # The entry above the last is the VLAN driver's; its menu leads to the form that creates VLANs.
    press_and_wait(machine, "up")
    assert open_form(machine, ["enter"]) != DRIVER_LIST
    press_and_wait(machine, "down")
    mark = machine.log_mark()
    machine.press("enter")
    created = machine.wait_for_log(FORM, after=mark)
    form, rows = int(created.group(1)), int(created.group(2))
    # A VLAN id, then "Add VLAN": the driver rebuilds its form with the new VLAN in its list.
    press_and_wait(machine, "down")
    press_and_wait(machine, "5")
    press_and_wait(machine, "enter", pixels=0)
    press_and_wait(machine, "down")
    press_and_wait(machine, "down")
    mark = machine.log_mark()
    machine.press("enter")
    again = machine.wait_for_log(FORM, after=mark)
    assert (int(again.group(1)), int(again.group(2))) == (form, rows + 1), "the same form, with a row for the VLAN"
    machine.wait_for_screen(accent_in(FORM_AREA), "the focus on the form").save(artifacts / "vlan_added.png")
