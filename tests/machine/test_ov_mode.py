"""The Ov Mode dashboard under OVMF: F7 switches between Advanced Mode and the dashboard, which shows the board,
processor and memory data, the storage list, a temperature graph that moves, the fans, the CPU fan's curve, the
presets and the boot priority; the preset after "Normal" is "KOVA Optimal" and, saved, is "Setup" byte 456 = 2;
"Setup" byte 455 = 1 starts setup on the dashboard; a boot row dragged and saved gives "BootOrder" the order that
the screen showed, with a hidden option in it and more than ten options."""
import test_post_flow as flow
from machine import variables as store
from test_gui_front import drag, missing, settings
from harness.screen import near

SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
OV_MODE = r"kova-setup: ov mode shown"
ADVANCED = r"kova-setup: advanced mode shown"
ACCENT = (0xF2, 0xB7, 0x00)
FORM_AREA = (0, 111, 837, 577)
# Places on the dashboard.
INFORMATION = (18, 80, 298, 207)
GRAPH = (334, 114, 494, 194)
VOLTAGE = (508, 80, 726, 207)
DRAM = (18, 210, 367, 360)
SATA = (371, 210, 726, 434)
FANS = (18, 470, 367, 676)
PREVIEW = (422, 43, 658, 186)
PREVIEW_ON_SCREEN = (371 + 51, 438 + 30 + 13, 371 + 287, 438 + 30 + 156)
TUNING = (732, 80, 1018, 308)
PRESET_BUTTON = (732 + 78 + 65, 80 + 175 + 14)
BOOT_LIST = (745, 378, 1007, 598)
BOOT_ROW_PITCH = 32


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def warm_pixels(screen, box):
    """Pixels of the accent, also where a thin line's edges blend it into the ground."""
    return sum(count for (r, g, b), count in screen.colours(box).items() if r > 140 and g > 90 and b < 90)


def bright_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if min(colour) > 170)


def light_centre(screen, box, threshold=120):
    """The mean height of the light pixels in a box (an icon's lines, a name's letters), in screen rows."""
    image = screen.crop(box).image
    width, height = image.size
    ys = [y for y in range(height) for x in range(width) if min(image.getpixel((x, y))) > threshold]
    assert ys, box
    return box[1] + sum(ys) / len(ys)


def open_setup(machine, after=0):
    machine.wait_for_log(SHOWN, timeout=180, after=after)
    return machine.wait_for_still_screen(lambda s: accent_pixels(s, FORM_AREA) > 50, "the first item of Main focused",
                                         box=FORM_AREA)


def to_dashboard(machine):
    mark = machine.log_mark()
    machine.press("f7")
    machine.wait_for_log(OV_MODE, after=mark)
    # The presets and the boot rows stand still once drawn, while the readings around them move.
    return machine.wait_for_still_screen(lambda s: bright_pixels(s, INFORMATION) > 200 and bright_pixels(s, SATA) > 200,
                                         "the dashboard with its panels", box=(TUNING[0], TUNING[1], 1018, 598))


def test_f7_shows_the_dashboard_and_a_saved_preset_and_byte_455_stay(start_machine, artifacts):
    machine = start_machine()
    main = open_setup(machine)
    board = to_dashboard(machine)
    board.save(artifacts / "dashboard.png")
    for box, what in ((INFORMATION, "board data"), (VOLTAGE, "voltage"), (DRAM, "memory slots"), (SATA, "storage"),
                      (FANS, "fans"), (TUNING, "presets")):
        assert bright_pixels(board, box) > 150, what
    # The CPU fan's curve is drawn in the accent over its grid.
    assert warm_pixels(board, PREVIEW_ON_SCREEN) > 150, "the fan-curve preview"
    # The temperature graph takes a sample every fourth second; the board's readings move.
    machine.wait_for_screen(lambda s: s.crop(GRAPH).differing_pixels(board.crop(GRAPH)) > 0, "the graph moving",
                            timeout=120)
    # F7 again: Advanced Mode with its form.
    mark = machine.log_mark()
    machine.press("f7")
    machine.wait_for_log(ADVANCED, after=mark)
    machine.wait_for_screen(lambda s: s.crop(FORM_AREA).differing_pixels(main.crop(FORM_AREA)) < 4000, "Main again")
    board = to_dashboard(machine)
    # "Normal" is the default preset; the next is "KOVA Optimal".
    machine.click(*PRESET_BUTTON)
    optimal = machine.wait_for_screen(lambda s: s.crop(TUNING).differing_pixels(board.crop(TUNING)) > 300,
                                      "the next preset")
    optimal.save(artifacts / "optimal.png")
    machine.press("f10")
    machine.wait_for_screen(lambda s: accent_pixels(s, (220, 240, 480, 265)) > 50, "the save question")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(SHOWN, timeout=180, after=mark)
    setup = machine.variable("Setup", SETUP_GUID)
    assert setup is not None and setup[456] == 2, setup and setup[456]
    # "Setup" byte 455 = 1: the next start opens on the dashboard.
    starting = bytearray(setup)
    starting[455] = 1
    second = start_machine(set_variables=[("Setup", SETUP_GUID, store.DEFAULT_ATTRIBUTES,
                                           bytes(starting))])
    second.wait_for_log(OV_MODE, timeout=180)
    shown = second.wait_for_screen(lambda s: bright_pixels(s, INFORMATION) > 200, "the dashboard at start")
    shown.save(artifacts / "started_on_dashboard.png")


HIDDEN = 0x08 | 0x01


def test_dragged_boot_rows_are_saved_as_shown_with_a_hidden_option_and_more_than_ten(start_machine, artifacts):
    numbers = list(range(1, 13))
    options = {n: missing(f"option{n}") for n in numbers}
    options[13] = flow.load_option("hidden", flow.file_node("\\EFI\\hidden.efi") + flow.END, attributes=HIDDEN)
    order = [1, 2, 13, *numbers[2:]]
    machine = start_machine(set_variables=settings(options, order))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=flow.HOLD_MS)
    open_setup(machine)
    board = to_dashboard(machine)
    board.save(artifacts / "boot_rows.png")
    # Each row's icon and name stand centred on its 28 pixels.
    for row in range(3):
        top = BOOT_LIST[1] + row * BOOT_ROW_PITCH
        icon = (BOOT_LIST[0], top, BOOT_LIST[0] + 30, top + 28)
        name = (BOOT_LIST[0] + 34, top, BOOT_LIST[2], top + 28)
        assert abs(light_centre(board, icon) - (top + 14)) <= 1.5, ("icon", row)
        assert abs(light_centre(board, name) - (top + 14)) <= 3, ("name", row)
    first = (BOOT_LIST[0] + 120, BOOT_LIST[1] + 14)
    mark = machine.log_mark()
    drag(machine, first, (first[0], first[1] + BOOT_ROW_PITCH + 12), BOOT_LIST)
    machine.wait_for_log(r"kova-setup: ov mode boot priority of 12 rows taken", after=mark)
    dragged = machine.wait_for_screen(lambda s: s.crop(BOOT_LIST).differing_pixels(board.crop(BOOT_LIST)) > 300,
                                      "the rows in their new order")
    dragged.save(artifacts / "dragged.png")
    machine.press("f10")
    machine.wait_for_screen(lambda s: accent_pixels(s, (220, 240, 480, 265)) > 50, "the save question")
    machine.press("ret")

    def saved():
        stored = machine.variable("BootOrder") or b""
        return [int.from_bytes(stored[i:i + 2], "little") for i in range(0, len(stored), 2)]

    # The first two rows changed places; the hidden option kept its slot, the others theirs. (The order is read as the
    # save left it: the machine puts the test's own variables back at each start.)
    wanted = [2, 1, 13, *numbers[2:]]
    machine.wait_until(lambda: saved()[:len(wanted)] == wanted, f"BootOrder {wanted}")
