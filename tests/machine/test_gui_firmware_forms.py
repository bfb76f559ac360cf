"""OVMF's own forms in the graphical setup, by keys alone: the "Advanced" tab lists every driver's form set; each
opens and every page that its references reach opens and comes back without a crash; and a fixed IPv4 address is
set through the IPv4 driver's own callbacks (the rows that "Configured" shows), saved by the driver's "Save Changes
and Exit", and found again after the reset."""
import re
import pytest

from machine import variables as store

from harness import keys
from harness.machine import MachineError
from harness.screen import near

SHOWN = r"kova-setup: graphical setup at \d+x\d+ on page \d+"
FORM = r"kova-setup: form (\d+) shows (\d+) rows, (\d+) of them list entries"
DRIVER_LIST = 10010
ADVANCED_TAB = (371, 91)
ACCENT = (0xF2, 0xB7, 0x00)
FORM_AREA = (0, 150, 837, 580)  # below the back row
IPV4_STORE = "5b446ed1-e30b-4faa-871a-3654eca36080"
MOST_ROWS = 14
DEPTH = 2


def dialog_shown(screen):
    """A dialog's band runs across the whole screen below its top edge at y 229."""
    return sum(n for c, n in screen.colours((0, 231, 1024, 235)).items() if near(c, (0x2B, 0x2C, 0x2D), 6)) > 3500


def driver_popup(screen):
    """A question that a driver's callback puts on the text console itself (white on blue), over the frame."""
    return sum(n for c, n in screen.colours((380, 320, 890, 460)).items() if near(c, (0, 0, 0xA8), 40)) > 20000


def focused_row(screen):
    """The top of the focus outline in the form area and whether it spans the row from its prompt (a reference or
    an action: a button the width of the row) rather than sitting on a value at the right."""
    top = None
    for y in range(FORM_AREA[1], FORM_AREA[3]):
        if any(near(screen.pixel(x, y), ACCENT) for x in range(33, 37)):
            return y, True
        if top is None and any(near(screen.pixel(x, y), ACCENT) for x in range(450, 790, 4)):
            top = y
    return top, False


class LeftTheForm(Exception):
    """A button of the form (a driver's "... and Exit") took setup back to a form above it."""


class Walker:
    def __init__(self, machine, artifacts):
        self.machine = machine
        self.artifacts = artifacts
        self.opened = []
        self.path = [DRIVER_LIST]

    def press(self, key):
        self.machine.press(key)

    def forms_after(self, mark):
        return [tuple(int(g) for g in m) for m in re.findall(FORM, self.machine.log_bytes()[mark:].decode(errors="replace"))]

    def wait_form(self, mark, timeout=60, exclude=None):
        def found():
            forms = [f for f in self.forms_after(mark) if f[0] != exclude]
            return forms[-1] if forms else None
        return self.machine.wait_until(found, "a form shown", timeout=timeout)

    def settle(self):
        """A screenshot once the focus and the page have come to rest."""
        return self.machine.wait_for_still_screen(lambda s: True, "the form at rest", box=FORM_AREA)

    def close_dialog(self):
        screen = self.settle()
        if driver_popup(screen):
            # Its own keys: N declines a question and closes a notice; ESC and Enter if it takes neither.
            screen.save(self.artifacts / f"driver-popup-{len(self.opened)}.png")
            for key in ("n", "esc", "ret"):
                self.machine.press(key)
                try:
                    screen = self.machine.wait_for_screen(lambda s: not driver_popup(s), "the popup closing", 10)
                    break
                except MachineError:
                    pass
            screen = self.settle()
        if dialog_shown(screen):
            screen.save(self.artifacts / f"dialog-{len(self.opened)}.png")
            self.press("esc")
            self.machine.wait_for_screen(lambda s: not dialog_shown(s), "the dialog closing")

    def walk(self, form, depth):
        """Visits the rows of the form shown by Down; each row that is a button is pressed, and a form it opens is
        walked in turn and left by ESC."""
        seen = set()
        for step in range(MOST_ROWS):
            if self.forms_after(0)[-1][0] != form:
                raise LeftTheForm()  # a key that a driver's own question let through went to setup
            mark = self.machine.log_mark()
            if see(self.machine, "down", timeout=5) is None:
                break  # the last row keeps the focus
            screen = self.settle()
            top, button = focused_row(screen)
            row = None if top is None else screen.crop((0, top, 440, top + 28)).image.tobytes()
            if row is None or row in seen:
                break  # the focus left the rows, or came round to the first again
            seen.add(row)
            if not button or depth == 0:
                continue
            self.press("ret")
            try:
                opened = self.wait_form(mark, timeout=8, exclude=form)
            except MachineError:
                opened = None
            if opened is None:
                self.close_dialog()
                continue
            self.opened.append(opened[0])
            self.settle().save(self.artifacts / f"page-{len(self.opened)}-form-{opened[0]}.png")
            if opened[0] in self.path:
                raise LeftTheForm()
            self.path.append(opened[0])
            self.walk(opened[0], depth - 1)
            self.path.pop()
            back = self.machine.log_mark()
            self.press("esc")
            try:
                if self.wait_form(back, timeout=8, exclude=opened[0])[0] != form:
                    raise LeftTheForm()
            except MachineError:
                raise LeftTheForm()
            self.return_to(row, step)

    def return_to(self, row, step):
        """Puts the focus back on the row that opened a form: setup gives it back, or the walk counts down to it
        again from the top of the form."""
        screen = self.settle()
        top, _ = focused_row(screen)
        if top is not None and screen.crop((0, top, 440, top + 28)).image.tobytes() == row:
            return
        while see(self.machine, "up", timeout=5) is not None:
            pass
        for _ in range(step + 1):
            see(self.machine, "down", timeout=5)
        self.settle()


@pytest.fixture
def setup(start_machine):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    return machine


def open_driver_list(machine):
    """Right from "Main", one tab at a time, until the driver list shows."""
    walker = Walker(machine, None)
    current = 10004
    for _ in range(4):
        mark = machine.log_mark()
        machine.press("right")
        form = walker.wait_form(mark, timeout=60, exclude=current)
        current = form[0]
        if form[0] == DRIVER_LIST:
            walker.settle()
            return form
    raise AssertionError("no driver list to the right of Main")


def open_driver_entry(machine, from_last):
    """Opens the entry `from_last` rows above the last of the driver list."""
    see(machine, "end", timeout=5)
    for _ in range(from_last):
        see(machine, "up")
    mark = machine.log_mark()
    machine.press("ret")
    return Walker(machine, None).wait_form(mark, exclude=DRIVER_LIST)


def test_every_driver_form_set_opens_and_its_pages_open_and_return(setup, artifacts):
    machine = setup
    artifacts.mkdir(parents=True, exist_ok=True)
    _, rows, entries = open_driver_list(machine)
    assert entries >= 8, "OVMF's drivers register their form sets"
    walker = Walker(machine, artifacts)
    for index in range(entries):
        form = open_driver_entry(machine, index)
        walker.opened.append(form[0])
        walker.settle().save(artifacts / f"driver-{index}-form-{form[0]}.png")
        try:
            walker.walk(form[0], DEPTH)
        except LeftTheForm:
            walker.path = [DRIVER_LIST]
        # ESC leads from any driver's page back up to the list.
        shown = walker.forms_after(0)[-1][0]
        for _ in range(2 * DEPTH + 4):
            if shown == DRIVER_LIST:
                break
            mark = machine.log_mark()
            machine.press("esc")  # closes what a row opened (a list, a field), or leaves the form
            walker.close_dialog()
            try:
                shown = walker.wait_form(mark, timeout=8)[0]
            except MachineError:
                pass
        if shown != DRIVER_LIST:
            # A key went past a driver's own question to the frame: the "Advanced" tab brings the list back.
            mark = machine.log_mark()
            machine.click(*ADVANCED_TAB)
            shown = walker.wait_form(mark, timeout=30)[0]
        assert shown == DRIVER_LIST, "ESC on a driver's form goes back to the list"
        walker.settle()
    assert len(walker.opened) > entries, "some driver pages lead to pages of their own"
    machine.check_crash()


def see(machine, key, box=(0, 110, 840, 640), timeout=60):
    """Presses a key (or types one character) and waits until the screen shows that it was taken and is at rest
    (setup reads one key in each pass and drops the others that came with it); None when nothing changed within
    the time."""
    before = machine.screenshot()
    machine.press(*(keys.chord_for_character(key) if len(key) == 1 else [key]))
    try:
        return machine.wait_for_still_screen(lambda s: s.crop(box).differing_pixels(before.crop(box)) > 0,
                                             f"{key} taken", box=box, timeout=timeout)
    except MachineError:
        if timeout == 60:
            raise
        return None


def ipv4_rows(screen):
    """How many value fields of the IPv4 form show text (white) in their box."""
    filled = 0
    for top in (229, 263, 297):  # Local IP Address, NetMask, Gateway
        box = screen.colours((455, top, 780, top + 16))
        if sum(n for c, n in box.items() if min(c) > 200) > 20:
            filled += 1
    return filled


def test_a_fixed_ipv4_address_goes_through_the_drivers_callbacks_and_stays(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    open_driver_list(machine)
    form, rows, _ = open_driver_entry(machine, 0)
    before = Walker(machine, artifacts).settle()
    see(machine, "down")
    see(machine, "ret")  # "Configured": the driver's callback shows the address rows
    machine.wait_for_screen(lambda s: ipv4_rows(s) == 0 and s.crop((0, 190, 837, 360)).differing_pixels(
        before.crop((0, 190, 837, 360))) > 2000, "the rows that Configured shows")
    see(machine, "down")  # "Enable DHCP" stays off
    for filled, text in enumerate(("192.168.100.5", "255.255.255.0", "192.168.100.1"), start=1):
        see(machine, "down")
        machine.press("ret")  # the field takes the keys; it looks the same until they come
        for character in text:
            see(machine, character)
        machine.press("ret")
        machine.wait_for_screen(lambda s: ipv4_rows(s) == filled, f"address {filled} in its field")
    machine.screenshot().save(artifacts / "ipv4.png")
    see(machine, "down")
    see(machine, "down")
    machine.press("ret")  # "Save Changes and Exit": the driver keeps the address and asks setup to save
    machine.wait_for_screen(dialog_shown, "the save question").save(artifacts / "save.png")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(SHOWN, timeout=240, after=mark)
    address = bytes([192, 168, 100, 5])
    kept = [name for (guid, name), (_, data) in store.read_vars(machine.files.vars).items()
            if guid == IPV4_STORE and address in bytes(data)]
    assert kept, "the IPv4 driver stored the address"
    # After the reset setup reads the address back from the driver, with the rows that go with it.
    open_driver_list(machine)
    open_driver_entry(machine, 0)
    machine.wait_for_screen(lambda s: ipv4_rows(s) == 3, "the saved address shown").save(artifacts / "kept.png")


def test_a_vlan_added_through_the_drivers_callback_gets_its_row(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    open_driver_list(machine)
    open_driver_entry(machine, 1)  # VLAN Configuration, its menu with the network card
    mark = machine.log_mark()
    see(machine, "down")
    machine.press("ret")
    form, rows, _ = Walker(machine, artifacts).wait_form(mark, exclude=DRIVER_LIST)
    machine.screenshot().save(artifacts / "vlan.png")
    see(machine, "down")  # VLAN ID
    machine.press("ret")
    for character in "42":
        see(machine, character)
    machine.press("ret")
    see(machine, "down")  # Priority stays 0
    see(machine, "down")  # "Add VLAN"
    mark = machine.log_mark()
    machine.press("ret")
    # The driver adds the VLAN and rewrites its form: the list below gains the new VLAN's row, on the same form.
    added = Walker(machine, artifacts).wait_form(mark)
    assert added[:2] == (form, rows + 1), (form, rows, added)
    Walker(machine, artifacts).settle().save(artifacts / "vlan_added.png")
