"""An interactive reference under OVMF, by keyboard alone: "Memory Modules" on Main asks the board's driver first,
whose list of the filled memory slots opens in the graphical list popup. The entry chosen with Down and Enter is the
module that the form then shows; ESC on the list leaves the user on Main."""

from harness.screen import near

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ACCENT = (0xF2, 0xB7, 0x00)
BAND_COLOUR = (0x2B, 0x2C, 0x2D)
FORM_AREA = (0, 111, 837, 577)
LIST = (256, 309, 768, 609)


def ready(screen):
    return sum(n for c, n in screen.colours(FORM_AREA).items() if near(c, ACCENT)) > 50


def dialog_shown(screen):
    """A dialog's band runs across the whole screen below its top edge at y 229."""
    return sum(n for c, n in screen.colours((0, 231, 1024, 235)).items() if near(c, BAND_COLOUR, 6)) > 3500


def changed(before, box, pixels=20):
    return lambda s: s.crop(box).differing_pixels(before.crop(box)) > pixels


def key(machine, name, description, box=FORM_AREA):
    """Presses a key and waits until the screen shows its effect."""
    before = machine.screenshot()
    machine.press(name)
    return machine.wait_for_screen(changed(before, box), description)


def test_the_board_lists_its_memory_modules_and_the_chosen_one_opens(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    machine.wait_for_screen(ready, "Main with its first item focused")
    # Main: the language, "System Information", "Security", then "Memory Modules".
    for row in ("System Information", "Security", "Memory Modules"):
        key(machine, "down", f"{row} focused")
    on_modules = machine.screenshot()
    machine.press("ret")
    popup = machine.wait_for_screen(dialog_shown, "the list of memory modules")
    popup.save(artifacts / "modules_list.png")
    # The board fills slots A2 and B2: the second line is B2.
    marked = key(machine, "down", "the second module marked", box=LIST)
    marked.save(artifacts / "modules_marked.png")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(r"kova-board: memory modules: 2 listed, slot 3 chosen", after=mark)
    module = machine.wait_for_screen(lambda s: not dialog_shown(s) and changed(on_modules, FORM_AREA, 800)(s),
                                     "the module's form")
    module.save(artifacts / "module_form.png")

    # Back on Main, the list left with ESC chooses nothing and Main stays.
    key(machine, "esc", "Main again")
    machine.press("ret")
    machine.wait_for_screen(dialog_shown, "the list once more")
    mark = machine.log_mark()
    machine.press("esc")
    machine.wait_for_log(r"kova-board: memory modules: 2 listed, none chosen", after=mark)
    back = machine.wait_for_screen(lambda s: not dialog_shown(s) and ready(s), "Main after the list")
    back.save(artifacts / "main_after_list.png")
    assert back.crop(FORM_AREA).differing_pixels(module.crop(FORM_AREA)) > 800, "the module's form did not open"
