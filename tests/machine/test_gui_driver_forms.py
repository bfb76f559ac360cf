"""OVMF's own forms inside the graphical setup: they are listed on "Advanced" (form 10010), each opens under it with
a back row, and ESC there leads back to the list instead of asking whether to leave setup."""
import pytest


SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
FORM = r"kova-setup: form (\d+) shows (\d+) rows"
DRIVER_LIST = 10010
ACCENT = (0xF2, 0xB7, 0x00)
BACK_ROW = (30, 120, 820, 150)
BAND = (0, 231, 1024, 235)


def near(colour, wanted, tolerance=24):
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


def dialog_shown(screen):
    return sum(n for c, n in screen.colours(BAND).items() if near(c, (0x2B, 0x2C, 0x2D), 6)) > 3500


@pytest.fixture
def setup(start_machine):
    # Without boot options the power-on flow ends in setup.
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine


def open_form(machine, keys):
    """Presses the keys and returns the form id that the last of them opened."""
    mark = machine.log_mark()
    for key in keys:
        machine.press(key)
    return int(machine.wait_for_log(FORM, after=mark).group(1))


def test_another_drivers_form_opens_under_the_driver_list_and_escape_leads_back(setup, artifacts):
    machine = setup
    # Right along the tabs to "Advanced", whose last rows are OVMF's form sets; a key once the form before shows.
    assert open_form(machine, ["right"]) != DRIVER_LIST
    assert open_form(machine, ["right"]) == DRIVER_LIST
    machine.press("end")
    machine.wait_for_screen(
        lambda s: sum(n for c, n in s.colours((30, 500, 820, 577)).items() if near(c, ACCENT)) > 100,
        "the focus on the list's last entry")
    form = open_form(machine, ["enter"])
    assert form != DRIVER_LIST, "the last entry opens another driver's form"
    opened = machine.wait_for_screen(
        lambda s: sum(n for c, n in s.colours(BACK_ROW).items() if near(c, ACCENT)) > 100,
        "the form's back row with its title path")
    opened.save(artifacts / "driver_form.png")
    back = open_form(machine, ["esc"])
    assert back == DRIVER_LIST, "ESC leads back to the list"
    listed = machine.screenshot()
    listed.save(artifacts / "driver_list.png")
    assert not dialog_shown(listed), "and asks nothing"
