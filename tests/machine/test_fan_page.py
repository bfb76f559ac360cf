"""Breeze, the fan page, under OVMF as a person uses it: F6 opens it from Advanced Mode with the fans' turning icons
and the chart's grid; a profile is programmed into the board's fan controller at once, a dragged point of the
manual curve on Apply, Undo takes a drag back, "Optimize All" measures the fans, and the curve survives a save
and the reset after it. The board logs every register write of its controller."""
import re

from harness.screen import near

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+)"
CPU_FAN = r"kova-setup: fan 14 mode (\d+) drive (\d+) minimum (\d+) manual ([0-9/ ]+)"
REGISTER = re.compile(r"kova-board: fan register (\d+):([0-9A-F]{2}) = ([0-9A-F]{2})")
SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
ACCENT = (0xF2, 0xB7, 0x00)
GRID_GROUND = (0x1C, 0x1D, 0x1F)

FORM_AREA = (0, 111, 837, 577)
CHART = (304, 233, 850, 522)
CPU_ICON = (139, 293, 161, 315)
PRESETS = (289, 566, 720, 621)
# Centres of the page's buttons and of the CPU fan's second manual point (55 degrees, 60 percent).
FULL_SPEED = (582, 593)
MANUAL = (667, 593)
UNDO = (368, 676)
APPLY = (692, 676)
OPTIMIZE_ALL = (197, 254)
POINT_2 = (607, 352)
FAN_BUTTON = (558, 53)
STANDARD = (291, 572, 367, 615)
CHASSIS_FAN = (197, 348)
DRIVE_SWITCH = (634, 203, 822, 228)
SWITCH_KNOB = (156, 124, 24)
SILENT = (374, 572, 450, 615)
# 50 degrees and 50 percent: 51 units over the 10 degrees from point 1 (40 degrees, 30 percent).
POINT_2_DRAGGED = (583, 377)


def pixels(screen, box, wanted, tolerance=24):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, wanted, tolerance))


def writes_since(machine, mark):
    return [(int(b), int(r, 16), int(v, 16)) for b, r, v in REGISTER.findall(machine.log_bytes()[mark:].decode(errors="replace"))]


WHITE = (0xFF, 0xFF, 0xFF)


def drag(machine, start, end):
    """Drags a point as a hand would: onto it (it lights up), pressed, to the end (its tooltip follows), released."""
    machine.move_pointer(*start)
    knob = (start[0] - 4, start[1] - 4, start[0] + 5, start[1] + 5)
    machine.wait_for_screen(lambda s: pixels(s, knob, WHITE, 8) > 10, "the point lit under the pointer")
    machine.button("left", True)
    # A first small step that still lies on the point, seen on the screen before the long one: the firmware reads the
    # tablet's state when it polls, so a press and a far move read together would press beside the point.
    machine.move_pointer(start[0] + 2, start[1])
    machine.wait_for_screen(lambda s: pixels(s, knob, WHITE, 8) > 10, "the point held under the pointer")
    machine.move_pointer(*end)
    tip = (end[0], end[1] + 32, end[0] + 140, end[1] + 60)
    machine.wait_for_screen(lambda s: pixels(s, tip, WHITE, 8) > 1500, "the point's tooltip at the pointer")
    machine.button("left", False)
    machine.wait_for_screen(lambda s: pixels(s, tip, WHITE, 8) < 100, "the tooltip gone with the release")


def open_fan_page(machine):
    machine.wait_for_screen(lambda s: pixels(s, FORM_AREA, ACCENT) > 50, "Advanced Mode with a focused item")
    mark = machine.log_mark()
    machine.press("f6")
    machine.wait_for_log(CPU_FAN, after=mark)
    return re.search(CPU_FAN, machine.log_bytes()[mark:].decode(errors="replace"))


def test_the_fan_page_programs_the_controller_and_keeps_the_curve(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    opened = open_fan_page(machine)
    assert opened.group(2) == "2", "the CPU fan has no drive switch"
    page = machine.wait_for_screen(lambda s: pixels(s, CHART, GRID_GROUND, 3) > 10000 and pixels(s, PRESETS, ACCENT) > 100,
                                   "the chart's grid and a focused profile")
    page.save(artifacts / "fan_page.png")
    turned = machine.wait_for_screen(lambda s: s.crop(CPU_ICON).differing_pixels(page.crop(CPU_ICON)) > 20,
                                     "the CPU fan's icon turning")
    turned.save(artifacts / "fan_turning.png")

    # Full Speed on the CPU fan: the curve in charge, full duty from the start.
    mark = machine.log_mark()
    machine.click(*FULL_SPEED)
    machine.wait_for_log(r"fan register 2:19 = 00", after=mark)
    writes = writes_since(machine, mark)
    assert writes[:2] == [(0, 0x60, 0x80), (0, 0x63, 0xFF)], writes
    full_speed = machine.wait_for_screen(lambda s: s.crop(CHART).differing_pixels(page.crop(CHART)) > 500,
                                         "the flat curve")
    full_speed.save(artifacts / "full_speed.png")

    # Manual: the three inner points show; a drag that Undo takes back programs nothing.
    mark = machine.log_mark()
    machine.click(*MANUAL)
    machine.wait_for_log(r"fan register 0:0A = 00", after=mark)
    # Against the flat curve: the chart already differs from the first one before Manual shows.
    # Read once the chart stands still: a half-drawn chart would never be matched again after Undo.
    manual = machine.wait_for_still_screen(lambda s: s.crop(CHART).differing_pixels(full_speed.crop(CHART)) > 200,
                                           "the manual curve and its points", box=CHART)
    manual.save(artifacts / "manual.png")
    drag(machine, POINT_2, POINT_2_DRAGGED)
    dragged = machine.wait_for_screen(lambda s: s.crop(CHART).differing_pixels(manual.crop(CHART)) > 600,
                                      "the dragged point")
    dragged.save(artifacts / "dragged.png")
    mark = machine.log_mark()
    machine.click(*UNDO)
    machine.wait_for_screen(lambda s: s.crop(CHART).differing_pixels(manual.crop(CHART), tolerance=8) < 40,
                            "the point back where it was")
    assert writes_since(machine, mark) == []

    # The same drag, applied: point 1 at 40 degrees, the bend at 50 and 5 units a degree between them.
    drag(machine, POINT_2, POINT_2_DRAGGED)
    machine.wait_for_screen(lambda s: s.crop(CHART).differing_pixels(manual.crop(CHART)) > 600, "the dragged point")
    mark = machine.log_mark()
    machine.click(*APPLY)
    machine.wait_for_log(r"fan register 0:0A = 00", after=mark)
    writes = writes_since(machine, mark)
    for write in [(0, 0x61, 40), (0, 0x63, 77), (0, 0x64, 0x28), (2, 0x10, 50), (0, 0x60, 0x80)]:
        assert write in writes, (write, writes)
    machine.screenshot(artifacts / "applied.png")

    # "Optimize All" asks the board to measure the fans.
    mark = machine.log_mark()
    machine.click(*OPTIMIZE_ALL)
    machine.wait_for_log(r"kova-board: fans calibrated: CPU 24% as DC", after=mark)

    # Back to Advanced Mode, save, and the machine starts again with the curve in "Breeze".
    machine.press("esc")
    machine.wait_for_screen(lambda s: pixels(s, FORM_AREA, ACCENT) > 50, "Advanced Mode again")
    mark = machine.log_mark()
    machine.press("f10")
    # The summary of the changes, whose title is in the accent above its list.
    machine.wait_for_screen(lambda s: pixels(s, (220, 240, 480, 265), ACCENT) > 50, "the save question")
    machine.press("enter")
    machine.wait_for_log(SHOWN, after=mark, timeout=180)
    breeze = machine.variable("Breeze", SETUP_GUID)
    assert breeze is not None
    assert (breeze[0], breeze[1], breeze[11], breeze[13], breeze[7], breeze[9]) == (3, 3, 40, 30, 50, 50)
    reopened = open_fan_page(machine)
    assert reopened.group(1) == "3", "Manual"
    assert " 50/128 " in f" {reopened.group(4)} ", reopened.group(4)
    machine.wait_for_screen(lambda s: pixels(s, CHART, GRID_GROUND, 3) > 10000 and pixels(s, PRESETS, ACCENT) > 100,
                            "the page with the saved curve").save(artifacts / "after_reset.png")


def test_missing_fan_settings_leave_a_usable_page_that_keys_and_the_frame_button_reach(start_machine, artifacts):
    machine = start_machine(set_variables=[("Breeze", SETUP_GUID, 7, b"\x01"), ("BreezeConfig", SETUP_GUID, 7, None)])
    machine.wait_for_log(SHOWN, timeout=180)
    machine.wait_for_screen(lambda s: pixels(s, FORM_AREA, ACCENT) > 50, "Advanced Mode with a focused item")
    # The frame's "Breeze Control(F6)" button opens the page as F6 does.
    mark = machine.log_mark()
    machine.click(*FAN_BUTTON)
    machine.wait_for_log(CPU_FAN, after=mark)
    page = machine.wait_for_screen(lambda s: pixels(s, CHART, GRID_GROUND, 3) > 10000 and pixels(s, STANDARD, ACCENT) > 1000,
                                   "the chart's grid and Standard focused")
    page.save(artifacts / "short_settings.png")
    # By keys: right to Silent, which Enter programs.
    machine.press("right")
    machine.wait_for_screen(lambda s: pixels(s, SILENT, ACCENT) > 1000, "the focus on Silent")
    mark = machine.log_mark()
    machine.press("enter")
    machine.wait_for_log(r"fan register 0:0A = 00", after=mark)
    machine.screenshot(artifacts / "silent.png")
    # The chassis fan (at Full Speed: its control byte is missing) has a drive switch, on DC with its right half
    # lit; switching it to PWM programs that fan again.
    machine.click(*CHASSIS_FAN)
    chassis = machine.wait_for_screen(lambda s: pixels(s, DRIVE_SWITCH, SWITCH_KNOB, 20) > 500,
                                      "the chassis fan's DC/PWM switch")
    chassis.save(artifacts / "chassis.png")
    mark = machine.log_mark()
    machine.click(DRIVE_SWITCH[0] + 140, (DRIVE_SWITCH[1] + DRIVE_SWITCH[3]) // 2)
    machine.wait_for_log(r"fan register 2:29 = 00", after=mark)
    assert writes_since(machine, mark)[:2] == [(0, 0x68, 0x80), (0, 0x6B, 0xFF)]
    machine.wait_for_screen(lambda s: s.crop(DRIVE_SWITCH).differing_pixels(chassis.crop(DRIVE_SWITCH)) > 300,
                            "the switch on PWM").save(artifacts / "pwm.png")
    machine.press("esc")
    machine.wait_for_screen(lambda s: pixels(s, FORM_AREA, ACCENT) > 50, "Advanced Mode again")


# The fans' buttons, a profile's button by its place on the track, the Apply button and the tooltip of the CPU fan's
# first manual point (40 degrees, 30 percent).
CPU_FAN_BUTTON = (135, 290, 259, 315)
CHASSIS_FAN_BUTTON = (135, 330, 259, 355)
APPLY_BUTTON = (627, 659, 757, 694)
POINT_1_TIP = (533, 458, 673, 498)
# All of the page but the fans' turning icons.
STILL = (165, 190, 1024, 704)


def preset(x):
    return (291 + x, 572, 367 + x, 615)


def test_keys_alone_reach_the_fans_the_profiles_the_points_and_apply(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    open_fan_page(machine)
    screen = machine.wait_for_still_screen(lambda s: pixels(s, STANDARD, ACCENT) > 1000, "Standard focused", box=STILL)

    def step(key, condition, what):
        """One key, and the screen that shows it: setup drops a key that comes before it took the one before."""
        nonlocal screen
        before = screen
        machine.press(*key.split("+"))
        screen = machine.wait_for_still_screen(
            lambda s: s.crop(STILL).differing_pixels(before.crop(STILL)) > 0 and condition(s), what, box=STILL)
        return screen

    # Shift+Tab goes back from the profiles into the fan list, Tab from the list on to the chosen fan's profile and
    # along the profiles.
    for key, box, what in (("shift+tab", CHASSIS_FAN_BUTTON, "the chassis fan"), ("shift+tab", CPU_FAN_BUTTON, "the CPU fan"),
                           ("tab", STANDARD, "the CPU fan's Standard"), ("tab", preset(83), "Silent"),
                           ("tab", preset(168), "Turbo"), ("tab", preset(253), "Full Speed"),
                           ("tab", preset(338), "Manual")):
        step(key, lambda s: pixels(s, box, ACCENT) > 1000, f"the focus on {what}").save(
            artifacts / f"keys_{what.replace(' ', '_')}.png")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(r"fan register 0:0A = 00", after=mark)
    screen = machine.wait_for_still_screen(lambda s: True, "the manual curve", box=STILL)
    # Tab on to the first point of the manual curve, which tells its values; Right moves it a degree.
    step("tab", lambda s: pixels(s, POINT_1_TIP, WHITE, 8) > 1500, "the focused point's tooltip")
    step("right", lambda s: pixels(s, POINT_1_TIP, WHITE, 8) > 1000, "the point a degree further").save(
        artifacts / "keys_point_moved.png")
    # The two other points, Undo, then Apply, which programs the moved point.
    for what in ("the second point", "the third point", "Undo"):
        step("tab", lambda s: True, f"the focus on {what}")
    step("tab", lambda s: pixels(s, APPLY_BUTTON, ACCENT) > 100, "the focus on Apply")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(r"fan register 0:0A = 00", after=mark)
    assert (0, 0x61, 41) in writes_since(machine, mark), writes_since(machine, mark)
