"""The boot side of the graphical setup under OVMF: four boot options give four rows of the boot order and of the
boot override; after ESC and a discard the front page shows, whose tiles the pointer drags into a new order; its Boot
page lists "BootOrder", whose rows are dragged and saved; and F8 at power-on shows the boot menu, which boots the
entry chosen."""
import re
import struct
import uuid

import test_post_flow as flow
from test_gui import dialog_shown
from machine import variables as store
from harness.screen import near

GLOBAL = store.GLOBAL_VARIABLE
NV = store.DEFAULT_ATTRIBUTES
FORM = r"kova-setup: form 10015 shows (\d+) rows, (\d+) of them list entries"
ACCENT = (0xF2, 0xB7, 0x00)
BAND = (0x2B, 0x2C, 0x2D)
TILES = (90, 105, 934, 227)
BOOT_LIST = (340, 130, 920, 300)


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def missing(name):
    return flow.load_option(name, flow.file_node(f"\\EFI\\{name}.efi") + flow.END)


def shell():
    shell_file = uuid.UUID("7C04A583-9E3E-4F1C-AD65-E05268D0B4D1").bytes_le
    volume = uuid.UUID("7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1").bytes_le
    return flow.load_option("Shell", flow.node(4, 7, volume) + flow.node(4, 6, shell_file) + flow.END,
                            data="Shell.efi -nostartup -nomap -exit echo KOVA-SHELL-RAN".encode("utf-16le") + b"\0\0")


def settings(options, boot_order, timeout=30):
    entries = [("ZELBRWSetup", flow.ENGINE, NV, flow.password_record(1))]
    entries += [(f"Boot{number:04X}", GLOBAL, NV, option) for number, option in options.items()]
    entries += [("BootOrder", GLOBAL, NV, flow.order(*boot_order)), ("Timeout", GLOBAL, NV, flow.u16(timeout))]
    return entries


def drag(machine, start, end, box):
    """Presses the left button at `start` and moves to `end` in steps, each once the screen showed the last one (the
    pointer follows), then lets go once the dragged item has left its place."""
    before = machine.screenshot()
    machine.move_pointer(*start)
    machine.wait_for_screen(lambda s: s.differing_pixels(before) > 0, "the pointer at the item")
    machine.button("left", True)
    for step in range(1, 9):
        shown = machine.screenshot()
        x, y = start[0] + (end[0] - start[0]) * step // 8, start[1] + (end[1] - start[1]) * step // 8
        machine.move_pointer(x, y)
        machine.wait_for_screen(lambda s: s.differing_pixels(shown) > 0, "the pointer moving")
    machine.wait_for_screen(lambda s: s.crop(box).differing_pixels(before.crop(box)) > 500, "the item following")
    machine.button("left", False)


def test_boot_options_give_rows_the_front_page_and_boot_page_drag(start_machine, artifacts):
    options = {1: missing("first"), 2: missing("second"), 3: missing("third"), 4: missing("fourth")}
    machine = start_machine(set_variables=settings(options, [1, 2, 3, 4]))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=flow.HOLD_MS)
    machine.wait_for_log(r"kova-setup: graphical setup at 1024x768", timeout=180)
    machine.wait_for_screen(lambda s: accent_pixels(s, (0, 111, 837, 577)) > 50, "Main with its first item focused")
    # Right along the tabs: Tuning, Advanced, Monitor, Boot.
    for _ in range(4):
        mark = machine.log_mark()
        machine.press("right")
        machine.wait_for_log(r"kova-setup: form \d+ shows", after=mark)
    shown = re.findall(FORM, machine.log())
    assert shown, "the Boot form opened"
    rows, entries = map(int, shown[-1])
    # Four options (and the firmware's own setup entry, when the board left it): a row of the boot order and one of
    # the boot override for each.
    assert entries in (8, 10), f"{entries} list entries"
    machine.screenshot().save(artifacts / "boot_form.png")

    machine.press("esc")
    machine.wait_for_screen(dialog_shown, "the exit question")
    machine.press("ret")
    front = machine.wait_for_screen(lambda s: accent_pixels(s, TILES) > 200, "the front page's tiles")
    front.save(artifacts / "front.png")
    drag(machine, (168, 166), (380, 166), TILES)
    dragged = machine.wait_for_screen(lambda s: s.crop(TILES).differing_pixels(front.crop(TILES)) > 2000,
                                      "the tiles in a new order")
    dragged.save(artifacts / "front_dragged.png")

    # The Boot page: its tile is the fourth, wherever the first went.
    machine.click(90 + 3 * 172 + 78, 166)
    # The back button's corner: its arrow fills the middle.
    page = machine.wait_for_screen(lambda s: near(s.pixel(46, 122), ACCENT) and
                                   s.crop(BOOT_LIST).differing_pixels(dragged.crop(BOOT_LIST)) > 3000,
                                   "the Boot page, its back button focused, and its rows")
    page.save(artifacts / "boot_page.png")
    drag(machine, (500, 144), (500, 186), BOOT_LIST)
    machine.wait_for_screen(lambda s: s.crop(BOOT_LIST).differing_pixels(page.crop(BOOT_LIST)) > 500, "rows moved")
    machine.screenshot().save(artifacts / "boot_page_dragged.png")
    machine.press("esc")
    machine.wait_for_screen(dialog_shown, "the save question")
    machine.press("ret")
    again = machine.wait_for_screen(lambda s: accent_pixels(s, TILES) > 200, "the front page again")
    # An unchanged order: ESC goes straight back to the front page, without a question.
    machine.click(90 + 3 * 172 + 78, 166)
    boot = machine.wait_for_screen(lambda s: near(s.pixel(46, 122), ACCENT) and
                                   s.crop(BOOT_LIST).differing_pixels(again.crop(BOOT_LIST)) > 3000,
                                   "the Boot page again")
    machine.press("esc")
    back = machine.wait_for_screen(lambda s: s.crop(BOOT_LIST).differing_pixels(boot.crop(BOOT_LIST)) > 3000,
                                   "the Boot page left")
    assert accent_pixels(back, TILES) > 200, "the front page shows"
    assert not dialog_shown(back), "an unchanged order asks nothing"
    machine.shutdown()
    # The firmware's own setup entry, when the board left it, stays last.
    assert store.read_variable(machine.files.vars, "BootOrder")[:8] == flow.order(2, 1, 3, 4)


def test_f8_at_power_on_shows_the_boot_menu_and_boots_the_choice(start_machine, artifacts):
    machine = start_machine(set_variables=settings({1: missing("first"), 5: shell()}, [1, 5]))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("f8", hold_ms=flow.HOLD_MS)
    machine.wait_for_log(r"kova-setup: boot menu shows \d+ entries")
    entries = int(re.findall(r"kova-setup: boot menu shows (\d+) entries", machine.log())[-1])
    # The firmware's own entry comes first; the shell is the last of ours, "Enter Setup" follows it.
    assert entries >= 2
    lines = (256, 279, 768, 579)
    menu = machine.wait_for_still_screen(lambda s: near(s.pixel(40, 300), BAND, 8) and
                                         accent_pixels(s, (256, 239, 768, 269)) > 100,
                                         "the boot menu's band and title", box=(256, 239, 768, 579))
    menu.save(artifacts / "boot_menu.png")
    # One line down at a time, each once the mark has moved: keys that come within one turn of the loop are dropped.
    marked = menu
    for line in range(1, entries):
        machine.press("down")
        marked = machine.wait_for_still_screen(
            lambda s, before=marked: s.crop(lines).differing_pixels(before.crop(lines)) > 100,
            f"line {line + 1} chosen", box=lines)
    machine.press("ret")
    machine.wait_until(lambda: b"KOVA-SHELL-RAN" in machine.serial(), "the shell's echo")
