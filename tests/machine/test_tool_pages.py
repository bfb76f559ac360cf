"""The board tools of the graphical setup under OVMF, as a person meets them: the date and time page clamps what is
typed and only "Save" sets the clock; F12 writes the screen as a BMP named by the date and time to a stick formatted
whole and to a partitioned one, and without a stick says so while a question underneath stays open; F3's favourites
survive a save and reset, "Delete All" keeps the defaults away and "Recover Default" brings them back."""
import re
import struct
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))

from machine import images  # noqa: E402

from harness.screen import Screen, near  # noqa: E402

SHOWN = r"kova-setup: graphical setup at (\d+)x(\d+) on page (\d+) with (\d+) rows and (\d+) tabs"
ACCENT = (0xF2, 0xB7, 0x00)
FAVOURITES_GUID = "4034591c-48ea-4cdc-864f-e7cb61cfd0f2"
SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
CLOCK = (18, 40, 188, 76)
FORM_AREA = (0, 111, 837, 577)
# The message boxes' title, and the drive list's first row.
QUESTION_TITLE = NOTICE_TITLE = (220, 240, 480, 265)
DRIVE_LIST = (258, 282, 766, 306)
FAVOURITE_LIST = (629, 110, 1001, 463)
TREE_MAP = (147, 112, 608, 620)
PARTITION_START = 2048
PARTITION_SECTORS = 65536


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def white_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if min(colour) > 200)


def make_partitioned_stick(path):
    """A stick with an MBR and one FAT partition 1 MiB in, as most sticks come."""
    path.unlink(missing_ok=True)
    with open(path, "wb") as f:
        f.truncate((PARTITION_START + PARTITION_SECTORS) * 512)
        entry = struct.pack("<B3sB3sII", 0, b"\xfe\xff\xff", 0x06, b"\xfe\xff\xff", PARTITION_START, PARTITION_SECTORS)
        f.seek(446)
        f.write(entry)
        f.seek(510)
        f.write(b"\x55\xaa")
    images._run(["mformat", "-i", f"{path}@@{PARTITION_START * 512}", "-T", str(PARTITION_SECTORS), "-h", "16",
                 "-s", "32", "-v", "KOVA-PART", "::"])
    return path


def bmp_files(image):
    return [name for name in images.list_files(image) if name.upper().endswith(".BMP")]


def read_file(image, name):
    out = subprocess.run(["mtype", "-i", str(image), "::/" + name], capture_output=True, check=True,
                         env=images._mtools_env())
    return out.stdout


def bmp_as_screen(data):
    """The BMP's pixels as a screen, for comparing with a screenshot."""
    from PIL import Image

    width, height = struct.unpack_from("<ii", data, 18)
    image = Image.frombuffer("RGBA", (width, height), data[54:], "raw", "BGRA", 0, -1).convert("RGB")
    return Screen(image)


def open_setup(machine, after=0):
    machine.wait_for_log(SHOWN, timeout=180, after=after)
    return machine.wait_for_screen(lambda s: accent_pixels(s, FORM_AREA) > 50, "the first item of Main focused")


DATE_FIELDS = (370, 340, 624, 386)
TITLE = (254, 224, 766, 250)


def open_date_page(machine):
    machine.click(100, 58)  # the clock
    return machine.wait_for_screen(lambda s: accent_pixels(s, TITLE) > 30, "the date and time page")


def field_at(x):
    return (x - 35, 340, x + 35, 386)


def type_into(machine, x, text):
    """Clicks into a field and types, one key at a time: setup reads one key a pass and drops what it outran."""
    field = field_at(x)
    machine.click(x, 363)
    screen = machine.wait_for_screen(lambda s: accent_pixels(s, field) > 100, f"the focus in the field at {x}")
    for character in text:
        before = screen
        machine.type_text(character)
        screen = machine.wait_for_screen(lambda s: not same_text(s, before, field), f"{character!r} in the field at {x}")
    return screen


def type_date(machine):
    """April 31st of 2100: Enter makes the day 30 and the year 2097 (the pointer stays put, so only digits change)."""
    type_into(machine, 405, "4")
    for x, text in ((497, "31"), (589, "2100")):
        typed = type_into(machine, x, text)
        machine.press("ret")
        machine.wait_for_screen(lambda s: not same_text(s, typed, field_at(x)), f"{text} clamped")
    return pointer_away(machine)


def pointer_away(machine):
    """Moves the pointer to the bottom right, and the screen once it shows there."""
    machine.move_pointer(900, 740)
    return machine.wait_for_screen(lambda s: white_pixels(s, (895, 735, 930, 768)) > 5, "the pointer away")


def text_pixels(screen, box):
    """Where white text is, whatever the focus paints behind it."""
    image = screen.crop(box).image
    width, height = image.size
    return {(x, y) for y in range(height) for x in range(width) if min(image.getpixel((x, y))) > 200}


def same_text(a, b, box=DATE_FIELDS):
    return len(text_pixels(a, box) ^ text_pixels(b, box)) < 20


def test_the_date_page_clamps_and_only_save_sets_the_clock(start_machine, artifacts):
    machine = start_machine()
    open_setup(machine)
    open_date_page(machine)
    page = pointer_away(machine)
    page.save(artifacts / "date_page.png")
    typed = type_date(machine)
    typed.save(artifacts / "date_typed.png")
    machine.press("esc")  # as Cancel: the clock stays
    machine.wait_for_screen(lambda s: accent_pixels(s, TITLE) < 10, "setup again")
    reopened = open_date_page(machine)
    reopened.save(artifacts / "date_after_cancel.png")
    assert same_text(reopened, page), "Cancel left the clock"
    type_date(machine)
    machine.click(493 + 65, 512 + 10 + 17)  # Save
    machine.wait_for_screen(lambda s: accent_pixels(s, TITLE) < 10, "setup after Save")
    saved = open_date_page(machine)
    saved.save(artifacts / "date_after_save.png")
    # The page reads the clock: 04/30/2097, the clamped date that was typed.
    assert same_text(saved, typed), "Save set the clock"
    assert not same_text(saved, page)
    machine.press("esc")


def test_f12_writes_the_screen_to_whole_and_partitioned_sticks(start_machine, tmp_path, artifacts):
    stick = make_partitioned_stick(tmp_path / "partitioned.img")
    machine = start_machine(extra=["-drive", f"if=none,id=part,format=raw,file={stick}",
                                   "-device", "usb-storage,bus=xhci.0,drive=part,removable=on"])
    open_setup(machine)
    artifacts.mkdir(parents=True, exist_ok=True)
    before_press = {}
    for entry in (0, 1):
        before = machine.screenshot(artifacts / f"before_f12_{entry}.png")
        machine.press("f12")
        chooser = machine.wait_for_screen(lambda s: accent_pixels(s, DRIVE_LIST) > 1000, "the drive list")
        chooser.save(artifacts / f"drives_{entry}.png")
        if entry:
            machine.press("down")
            machine.wait_for_screen(lambda s: s.crop((258, 282, 766, 330)).differing_pixels(
                chooser.crop((258, 282, 766, 330))) > 100, "the second drive chosen")
        machine.press("ret")
        done = machine.wait_for_screen(lambda s: accent_pixels(s, DRIVE_LIST) < 100 and
                                       accent_pixels(s, NOTICE_TITLE) > 50, "the saved notice")
        done.save(artifacts / f"saved_{entry}.png")
        machine.press("ret")
        machine.wait_for_screen(lambda s: accent_pixels(s, NOTICE_TITLE) < 10, "the notice closing")
        before_press[entry] = before
    machine.shutdown()
    for image, entry in ((machine.files.usb, 0), (f"{stick}@@{PARTITION_START * 512}", 1)):
        names = bmp_files(image)
        assert len(names) == 1, names
        assert re.fullmatch(r"\d{12}\.BMP", names[0]), names
        data = read_file(image, names[0])
        assert len(data) == 3145782
        shot = bmp_as_screen(data)
        shot.save(artifacts / f"file_{entry}.png")
        before = before_press[entry]
        # The file is the screen of the key press; the clock in the top bar and Main's "System Time" row may have
        # ticked since the screenshot.
        outside_clock = [(0, 0, 1024, 40), (0, 40, 18, 76), (188, 40, 1024, 76), (0, 76, 1024, 322),
                         (0, 322, 440, 356), (600, 322, 1024, 356), (0, 356, 1024, 768)]
        for box in outside_clock:
            assert shot.crop(box).differing_pixels(before.crop(box), tolerance=2) == 0, box


def test_without_a_stick_f12_says_so_and_the_question_underneath_stays_open(start_machine, artifacts):
    machine = start_machine(usb=False)
    open_setup(machine)
    machine.press("f5")
    question = machine.wait_for_screen(lambda s: accent_pixels(s, QUESTION_TITLE) > 50, "the defaults question")
    question.save(artifacts / "question.png")
    machine.press("f12")
    failed = machine.wait_for_screen(lambda s: accent_pixels(s, NOTICE_TITLE) > 50 and
                                     not same_text(s, question, (220, 280, 800, 320)), "Screen Capture Failed")
    failed.save(artifacts / "no_stick.png")
    machine.press("ret")
    again = machine.wait_for_screen(lambda s: same_text(s, question, (220, 280, 800, 320)), "the question again")
    again.save(artifacts / "question_again.png")
    machine.press("esc")
    machine.wait_for_screen(lambda s: accent_pixels(s, QUESTION_TITLE) < 10, "the question answered No")


def on_favourites_page(screen):
    """The page's own ground: the bottom of its form column, where Advanced Mode shows its help line."""
    return sum(n for c, n in screen.colours((20, 630, 140, 655)).items() if near(c, (0x2B, 0x2C, 0x2D), 3)) > 2500


def favourite_rows(screen):
    return white_pixels(screen, FAVOURITE_LIST)


def save_and_restart(machine):
    machine.press("f10")
    machine.wait_for_screen(lambda s: accent_pixels(s, QUESTION_TITLE) > 50, "the save question")
    mark = machine.log_mark()
    machine.press("ret")
    return open_setup(machine, after=mark)


def to_favourites_tab(machine, main):
    """Left along the tabs to the favourites tab, once its form has slid into place: it stands still while the clock
    ticks, which tells it from a slide that a busy host stalled."""
    machine.press("left")
    return machine.wait_for_still_screen(lambda s: s.crop(FORM_AREA).differing_pixels(main.crop(FORM_AREA)) > 500,
                                         "the favourites tab", box=FORM_AREA, witness=CLOCK)


def test_favourites_survive_a_save_and_delete_all_keeps_the_defaults_away(start_machine, artifacts):
    machine = start_machine()
    main = open_setup(machine)
    machine.press("f3")
    page = machine.wait_for_screen(lambda s: on_favourites_page(s) and favourite_rows(s) > 50,
                                   "the tree map and the default favourites")
    page.save(artifacts / "defaults.png")
    machine.click(623 + 129 + 63, 624 + 17)  # Delete All
    emptied = machine.wait_for_screen(lambda s: favourite_rows(s) < 20, "the empty list")
    machine.wait_until(lambda: machine.variable("CheckFavDelAll", FAVOURITES_GUID) == b"\x01", "CheckFavDelAll 1")
    machine.click(78, 151)  # "Tuning" in the form list
    machine.wait_for_screen(lambda s: s.crop(TREE_MAP).differing_pixels(emptied.crop(TREE_MAP)) > 300,
                            "Tuning's tree")
    machine.press("ret")  # its first question joins the favourites
    added = machine.wait_for_screen(lambda s: favourite_rows(s) > 50, "the new favourite")
    added.save(artifacts / "added.png")
    machine.press("esc")
    main = machine.wait_for_screen(lambda s: not on_favourites_page(s) and accent_pixels(s, FORM_AREA) > 50, "Main")
    tab = to_favourites_tab(machine, main)
    tab.save(artifacts / "favourites_tab.png")
    machine.press("down")
    # The row edits its question as on its own form: plus picks the next preset.
    value = (452, 124, 788, 148)
    focused = machine.wait_for_screen(lambda s: accent_pixels(s, value) > 100, "the favourite's value focused")
    machine.type_text("+")
    edited = machine.wait_for_still_screen(lambda s: s.crop(value).differing_pixels(focused.crop(value)) > 50,
                                           "the edited favourite", box=FORM_AREA)
    edited.save(artifacts / "edited.png")
    main = save_and_restart(machine)
    stored = machine.variable("FavList", FAVOURITES_GUID)
    assert stored is not None and len(stored) == 6, stored
    assert machine.variable("CheckFavDelAll", FAVOURITES_GUID) == b"\x00"
    after = to_favourites_tab(machine, main)
    after.save(artifacts / "favourites_after_reset.png")
    assert same_text(after, edited, value), "the edited value after the reset"
    # "Delete All" and a save: the defaults stay away after the next start, until "Recover Default".
    machine.press("f3")
    machine.wait_for_screen(lambda s: on_favourites_page(s) and favourite_rows(s) > 50, "the favourite")
    machine.click(623 + 129 + 63, 624 + 17)  # Delete All
    machine.wait_for_screen(lambda s: favourite_rows(s) < 20, "the empty list")
    machine.press("esc")
    machine.wait_for_screen(lambda s: not on_favourites_page(s), "Advanced Mode")
    save_and_restart(machine)
    assert machine.variable("FavList", FAVOURITES_GUID) is None
    machine.press("f3")
    page = machine.wait_for_still_screen(lambda s: on_favourites_page(s) and white_pixels(s, TREE_MAP) > 300,
                                         "the tree map, defaults kept away", box=(15, 110, 1010, 660))
    page.save(artifacts / "kept_away.png")
    assert favourite_rows(page) < 20
    machine.click(623 + 63, 624 + 17)  # Recover Default
    recovered = machine.wait_for_screen(lambda s: favourite_rows(s) > 50, "the defaults again")
    recovered.save(artifacts / "recovered.png")
    machine.wait_until(lambda: machine.variable("CheckFavDelAll", FAVOURITES_GUID) == b"\x00", "CheckFavDelAll 0")


def test_the_tree_map_and_the_favourites_show_whole_rows(start_machine, artifacts):
    machine = start_machine()
    open_setup(machine)
    machine.press("f3")
    page = machine.wait_for_still_screen(lambda s: on_favourites_page(s) and favourite_rows(s) > 50,
                                         "the tree map and the default favourites", box=TREE_MAP)
    # The defaults that show (those whose questions their forms show now) fill thirteen whole rows of 27, nothing of a
    # fourteenth.
    assert white_pixels(page, (629, 110 + 12 * 27, 985, 110 + 13 * 27)) > 20, "the thirteenth favourite"
    assert white_pixels(page, (629, 110 + 13 * 27, 985, 465)) == 0, "a cut fourteenth favourite"
    machine.click(78, 147)  # "Tuning" in the form list, whose tree is longer than the body
    machine.wait_for_screen(lambda s: s.crop(TREE_MAP).differing_pixels(page.crop(TREE_MAP)) > 300, "its tree")
    before = machine.screenshot()
    machine.click(143 + 90 + 12, 626 + 3 + 12)  # expand all
    expanded = machine.wait_for_still_screen(lambda s: s.crop(TREE_MAP).differing_pixels(before.crop(TREE_MAP)) > 300,
                                             "the tree expanded", box=TREE_MAP)
    expanded.save(artifacts / "tree_map_expanded.png")
    # Nineteen whole rows of 26 from y 119; the body's foot below the last one shows no cut row.
    assert white_pixels(expanded, (147, 119 + 18 * 26, 590, 119 + 19 * 26)) > 20, "the nineteenth row"
    assert white_pixels(expanded, (147, 119 + 19 * 26, 590, 624)) == 0, "a cut row at the foot"
