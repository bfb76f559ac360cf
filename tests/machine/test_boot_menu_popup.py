"""The boot menu inside setup under OVMF: F8 on the Ov Mode dashboard lists the boot options, the one chosen boots
(the firmware's shell, which runs a command and returns), and setup's screen is back as it was."""
import test_post_flow as flow
from harness.screen import near
from test_gui import ready
from test_gui_front import settings, shell

# The dashboard's boot-priority rows: they stand still while the readings around them move.
BOOT_ROWS = (745, 375, 990, 505)
# Left of the dashboard's panels: the background, which the popup's band covers.
LEFT_EDGE = (2, 300, 14, 560)
# The popup's lines, the first one marked.
POPUP_LINES = (258, 293, 766, 393)


def popup_shown(screen):
    return all(near(colour, (0x2B, 0x2C, 0x2D), 6) for colour in screen.colours(LEFT_EDGE))


def test_a_boot_chosen_in_the_popup_returns_to_the_screen_it_left(start_machine, artifacts):
    # Every option is the shell, so that the second line boots it whether or not the firmware's own setup entry
    # stands first.
    options = {1: shell(), 2: shell(), 3: shell()}
    machine = start_machine(set_variables=settings(options, [1, 2, 3]))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=flow.HOLD_MS)
    machine.wait_for_log(r"kova-setup: graphical setup at 1024x768", timeout=180)
    main = machine.wait_for_screen(ready, "Main with its first item focused")
    mark = machine.log_mark()
    machine.press("f7")
    machine.wait_for_log(r"kova-setup: ov mode shown", after=mark)
    shown = machine.wait_for_still_screen(
        lambda s: s.crop(BOOT_ROWS).differing_pixels(main.crop(BOOT_ROWS)) > 3000 and not popup_shown(s),
        "the dashboard drawn", box=BOOT_ROWS)
    shown.save(artifacts / "dashboard.png")
    machine.press("f8")
    popup = machine.wait_for_still_screen(popup_shown, "the boot menu", box=POPUP_LINES)
    popup.save(artifacts / "popup.png")
    # Enter only once the mark has moved: a key that comes within one turn of the loop is dropped.
    machine.press("down")
    machine.wait_for_still_screen(lambda s: s.crop(POPUP_LINES).differing_pixels(popup.crop(POPUP_LINES)) > 100,
                                  "the second line focused", box=POPUP_LINES)
    ran = machine.serial().count(b"KOVA-SHELL-RAN")
    machine.press("ret")
    machine.wait_until(lambda: machine.serial().count(b"KOVA-SHELL-RAN") > ran or None, "the shell ran", timeout=120)
    back = machine.wait_for_screen(
        lambda s: not popup_shown(s) and s.crop(BOOT_ROWS).differing_pixels(shown.crop(BOOT_ROWS)) == 0,
        "the dashboard back as it was")
    back.save(artifacts / "back.png")
    machine.shutdown()
