"""V.E. Doradar, the settings profiles, under OVMF as a person meets them from the Tools tab: Ctrl+F2 writes the UTF-16
listing of the settings, F2 saves a profile, and loading it brings back a setting changed since; a damaged profile,
one of another board and one of another processor family each show their text and change nothing."""
import re
import struct
import subprocess
import sys
import uuid
import zlib
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from machine import images  # noqa: E402
from harness.screen import near  # noqa: E402
from test_gui import CLOCK  # noqa: E402

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ACCENT = (0xF2, 0xB7, 0x00)
FORM_AREA = (0, 111, 837, 577)
TAB_Y = 95
# The Tools form's second row, its tool list's one entry.
PROFILES_ROW = (28, 189, 820, 219)
TUNING_TAB_X = 44 + 92 * 2 + 40
TOOLS_TAB_X = 44 + 92 * 6 + 40
# The page's "Help" heading, dimmed while a box covers the page; a box's title; the edit box's field.
HELP_HEADING = (84, 596, 124, 614)
BOX_TITLE = (220, 240, 700, 266)
BOX_TEXT = (220, 275, 800, 330)
NAME_FIELD = (226, 479, 740, 501)
FOLDER_LIST = (322, 232, 978, 460)
PATH_LINE = (47, 175, 600, 199)
SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
MODEL = "VALEX-B100M-K"


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def white_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if min(colour) > 200)


def page_open(screen):
    return accent_pixels(screen, HELP_HEADING) > 20


def box_open(screen):
    return accent_pixels(screen, HELP_HEADING) < 5 and accent_pixels(screen, BOX_TITLE) > 50


def at_rest(machine, condition, description):
    """The screen once `condition` holds and the form area has come to rest: forms slide in and option lists open
    over a few frames, which the clock, redrawn every second, tells apart from a firmware that drew nothing."""
    return machine.wait_for_still_screen(condition, description, box=FORM_AREA, witness=CLOCK)


def changed(before, box, pixels=40):
    return lambda s: s.crop(box).differing_pixels(before.crop(box)) > pixels


def profile(model=MODEL, family=0x17, settings=(("Setup", SETUP_GUID, bytes(459)),)):
    """A profile as the board writes it: header, settings, CRC-32 of everything before it."""
    body = b""
    for name, guid, data in settings:
        encoded = name.encode("utf-16-le")
        body += uuid.UUID(guid).bytes_le + struct.pack("<HHI", len(name), 0, len(data)) + encoded + data
    header_size = 56
    total = header_size + len(body) + 4
    header = b"KOVAPRF\0" + struct.pack("<HHI", 1, len(settings), total) + model.encode().ljust(32, b"\0")
    header += struct.pack("<II", family, 0)
    image = header + body
    return image + struct.pack("<I", zlib.crc32(image) & 0xFFFFFFFF)


def read_listing(image, name):
    out = subprocess.run(["mtype", "-i", str(image), "::/PROFILES/" + name], capture_output=True, check=True,
                         env=images._mtools_env())
    return out.stdout


def settings_of(listing):
    """The listing's "prompt [value]" lines without the monitor's readings, which move by themselves."""
    assert listing[:2] == b"\xff\xfe", "UTF-16 little endian with its mark"
    text = listing.decode("utf-16-le")
    assert not text.endswith("\0")
    lines = text[1:].split("\r\n")
    assert re.fullmatch(r"\[\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\]", lines[0]), lines[0]
    assert lines[-1] == "", "every line ends in CR LF"
    reading = re.compile(r".*\[-?[\d.]+ (\u00b0C|RPM|V)\]$")
    return [line for line in lines[1:-1] if not reading.match(line)]


class Page:
    """The profile page driven by keys, each one only once the screen took the one before."""

    def __init__(self, machine, artifacts):
        self.machine, self.artifacts = machine, artifacts

    def open_from_tools(self):
        machine = self.machine
        mark = machine.log_mark()
        before = machine.screenshot()
        machine.click(TOOLS_TAB_X, TAB_Y)
        tools = at_rest(machine, changed(before, FORM_AREA, 500), "the Tools form standing")
        if accent_pixels(tools, PROFILES_ROW) < 500:
            machine.press("down")
            machine.wait_for_screen(lambda s: accent_pixels(s, PROFILES_ROW) > 500, "the focus on the profiles' row")
        machine.press("ret")
        machine.wait_for_log(r"kova-setup: profile page on fs\d+:\\", after=mark)
        return machine.wait_for_screen(page_open, "the profile page")

    def enter_folder(self):
        before = self.machine.screenshot()
        self.machine.press("ret")
        return self.machine.wait_for_screen(changed(before, PATH_LINE, 20), "the folder opened")

    def down(self):
        before = self.machine.screenshot()
        self.machine.press("down")
        return self.machine.wait_for_screen(changed(before, FOLDER_LIST, 100), "the next row")

    def close_box(self):
        self.machine.press("ret")
        return self.machine.wait_for_screen(page_open, "the box closing")

    def name_file(self, keys, name):
        """F2 or Ctrl+F2, a one-letter name, Enter; the box that answers."""
        mark = self.machine.log_mark()
        self.machine.press(*keys)
        box = self.machine.wait_for_screen(box_open, "the name box")
        self.machine.type_text(name)
        self.machine.wait_for_screen(lambda s: white_pixels(s, NAME_FIELD) > white_pixels(box, NAME_FIELD) + 10,
                                     f"{name!r} typed")
        self.machine.press("ret")
        self.machine.wait_for_log(rf"kova-setup: profile (saved|listing) fs\d+:\\PROFILES\\{name}", after=mark)
        return self.machine.wait_for_screen(lambda s: box_open(s) and white_pixels(s, NAME_FIELD) == 0,
                                            "the saved box")

    def load_current_row(self, shot):
        """Enter, Yes; the answer's box, and the board's answer."""
        machine = self.machine
        mark = machine.log_mark()
        machine.press("ret")
        question = machine.wait_for_screen(box_open, "the load question")
        machine.press("ret")
        answer = machine.wait_for_log(r"kova-setup: profile load answered (-?\d+)", after=mark)
        box = machine.wait_for_screen(lambda s: box_open(s) and changed(question, BOX_TEXT)(s), "the load answer")
        box.save(self.artifacts / f"{shot}.png")
        self.close_box()
        return int(answer.group(1)), box.crop(BOX_TEXT)

    def leave(self):
        self.machine.press("esc")
        self.machine.wait_for_screen(box_open, "the exit question")
        self.machine.press("ret")
        return self.machine.wait_for_screen(
            lambda s: not page_open(s) and accent_pixels(s, BOX_TITLE) < 10 and accent_pixels(s, FORM_AREA) > 50,
            "setup again, with no box over it")


def test_profiles_save_list_load_and_refuse(start_machine, artifacts):
    artifacts.mkdir(parents=True, exist_ok=True)
    junk = bytes(range(256)) * 3
    other_board = profile(model="OTHER-BOARD")
    other_family = profile(family=0x3FF)
    machine = start_machine(usb_files={"PROFILES/JUNK.PRF": junk, "PROFILES/OTHER.PRF": other_board,
                                       "PROFILES/FAMILY.PRF": other_family})
    machine.wait_for_log(SHOWN, timeout=180)
    machine.wait_for_screen(lambda s: accent_pixels(s, FORM_AREA) > 50, "the first item of Main focused")
    page = Page(machine, artifacts)
    page.open_from_tools().save(artifacts / "page.png")
    page.enter_folder().save(artifacts / "folder.png")

    page.name_file(("ctrl", "f2"), "B").save(artifacts / "listing_saved.png")
    page.close_box()
    page.name_file(("f2",), "A").save(artifacts / "profile_saved.png")
    page.close_box()
    # Rows: "..", then the stick's three profiles in their order, then the new one.
    answers, texts = [], []
    for shot in ("damaged", "other_board", "other_family"):
        page.down()
        answer, text = page.load_current_row(shot)
        answers.append(answer)
        texts.append(text)
    assert answers == [-1, -2, -3]
    assert all(a.differing_pixels(b) > 50 for a, b in ((texts[0], texts[1]), (texts[1], texts[2]))), "three texts"
    page.name_file(("ctrl", "f2"), "D")
    page.close_box()
    page.leave()

    # System Tuning, the first row of the Tuning tab: Normal becomes the next preset.
    before = machine.screenshot()
    machine.click(TUNING_TAB_X, TAB_Y)
    tuning = at_rest(machine, changed(before, FORM_AREA, 500), "the Tuning form standing")
    # Each key once the list stands still after the one before: keys that come within one turn of the loop are
    # dropped.
    machine.press("ret")
    opened = at_rest(machine, changed(tuning, FORM_AREA, 300), "the preset's options")
    machine.press("down")
    moved = at_rest(machine, changed(opened, FORM_AREA, 100), "the next preset")
    machine.press("ret")
    at_rest(machine, changed(moved, FORM_AREA, 100), "the preset chosen")

    page.open_from_tools()
    page.enter_folder()
    page.name_file(("ctrl", "f2"), "E")
    page.close_box()
    for _ in range(4):
        page.down()
    assert page.load_current_row("loaded")[0] == 0
    page.name_file(("ctrl", "f2"), "C")
    page.close_box()
    left = page.leave()
    left.save(artifacts / "after.png")
    # The Tuning form shows the preset as it was before the change.
    machine.click(TUNING_TAB_X, TAB_Y)
    back = at_rest(machine, changed(left, FORM_AREA, 500), "the Tuning form standing again")
    back.save(artifacts / "tuning_after_load.png")
    assert back.crop(FORM_AREA).differing_pixels(tuning.crop(FORM_AREA), tolerance=8) < 50
    machine.shutdown()

    usb = machine.files.usb
    names = images.list_files(usb)
    assert "PROFILES/A.PRF" in names, names
    assert not [name for name in names if "~" in name], "each save took its spare file's place"
    saved = subprocess.run(["mtype", "-i", str(usb), "::/PROFILES/A.PRF"], capture_output=True, check=True,
                           env=images._mtools_env()).stdout
    assert saved[:8] == b"KOVAPRF\0" and saved[16:16 + len(MODEL)] == MODEL.encode()
    assert struct.unpack_from("<I", saved, len(saved) - 4)[0] == zlib.crc32(saved[:-4]) & 0xFFFFFFFF
    first, refused, changed_, loaded = (settings_of(read_listing(usb, f"{n}_setting.txt")) for n in "BDEC")
    assert any(line == "System Tuning [Normal]" for line in first), first[:5]
    assert refused == first, "the refused profiles changed nothing"
    assert changed_ != first and "System Tuning [Normal]" not in changed_
    assert loaded == first, "loading brought the settings back"
