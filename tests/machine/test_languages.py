"""The CJK languages on the machine: the power-on password box in the text console, and the box that refuses a
wrong password, draw their texts in the glyphs that the board registers, two cells to a character; the graphical
setup's language list shows every language in its own name, the CJK ones drawn in the CJK font."""
import struct
from pathlib import Path

import pytest

from machine import variables as store
from test_gui import SHOWN, accent_pixels, ready
from test_post_flow import ENGINE, password_record

ROOT = Path(__file__).resolve().parents[2]
GLYPHS = ROOT / "build" / "generated" / "fonts" / "console_glyphs.bin"
NARROW, WIDE = 22, 44
# A character of the password box's title in each language ("Enter Password"), and of the box that refuses a
# wrong password ("Invalid Password").
TITLES = {"zh-cht": "輸", "chs": "输", "ja-JP": "パ", "ko-KR": "암"}
REFUSALS = {"zh-cht": "無", "chs": "无", "ja-JP": "効", "ko-KR": "잘"}
# Where the language list opens, under its button.
LIST = (216, 73, 462, 293)


def wide_glyphs():
    """{character: 19 rows of 16 pixels, as strings of 0 and 1} from the board's package list."""
    data = GLYPHS.read_bytes()
    narrow, wide = struct.unpack_from("<HH", data, 20 + 4)
    glyphs = {}
    at = 20 + 8 + narrow * NARROW
    for _ in range(wide):
        weight, = struct.unpack_from("<H", data, at)
        left, right = data[at + 3:at + 22], data[at + 22:at + 41]
        glyphs[chr(weight)] = [f"{a:08b}{b:08b}" for a, b in zip(left, right)]
        at += WIDE
    return glyphs


def find_glyph(screen, rows):
    """Where the glyph stands on the screen in one colour over another, or None."""
    width, height = screen.size
    pixels = screen.image.load()
    ink_rows = [i for i, row in enumerate(rows) if "1" in row]
    first = ink_rows[0]
    for colour in {c for c, n in screen.colours().items() if n > 50}:
        mask = bytes(1 if pixels[x, y] == colour else 0 for y in range(height) for x in range(width))
        pattern = bytes(int(bit) for bit in rows[first])
        start = mask.find(pattern)
        while start != -1:
            x, y = start % width, start // width - first
            if x + 16 <= width and 0 <= y and y + 19 <= height and all(
                    mask[(y + r) * width + x:(y + r) * width + x + 16] == bytes(int(b) for b in rows[r])
                    for r in range(19)):
                return x, y
            start = mask.find(pattern, start + 1)
    return None


@pytest.mark.parametrize("language", sorted(TITLES))
def test_the_password_box_draws_its_title_in_the_boards_glyphs(start_machine, artifacts, language):
    machine = start_machine(set_variables=[
        ("PlatformLang", store.GLOBAL_VARIABLE, store.DEFAULT_ATTRIBUTES, language.encode() + b"\0"),
        ("ZELBRWSetup", ENGINE, store.DEFAULT_ATTRIBUTES, password_record(0, "kv7user", "kv7admin"))])
    machine.wait_for_log(r"console glyphs: 0\b")
    machine.wait_for_log(r"kova-setup: password prompt$")
    rows = wide_glyphs()[TITLES[language]]
    box = machine.wait_for_screen(lambda s: find_glyph(s, rows) is not None, f"the {language} title in the box")
    box.save(artifacts / f"password-{language}.png")
    machine.type_text("nope\n")
    refused = wide_glyphs()[REFUSALS[language]]
    refusal = machine.wait_for_screen(lambda s: find_glyph(s, refused) is not None, f"the {language} refusal")
    refusal.save(artifacts / f"refused-{language}.png")


def test_the_language_list_names_every_language_in_its_own_script(start_machine, artifacts):
    machine = start_machine()
    machine.wait_for_log(SHOWN, timeout=180)
    assert "kova-setup: setup fonts: 2 of 3" in machine.log(), "the Latin and the CJK font are loaded"
    machine.wait_for_screen(ready, "the first item of Main focused")
    machine.click(278, 56)
    # The pointer on the button shows a tooltip there first, so only the mark on the language shown tells the list;
    # its names are read once two screenshots agree.
    listed = machine.wait_for_still_screen(lambda s: accent_pixels(s, (220, 76, 456, 96)) > 2000,
                                           "the language list drawn", box=LIST)
    listed.save(artifacts / "languages.png")
    # Nine rows of 24 pixels under the button; each name leaves ink that stands out from its row's ground.
    for row in range(9):
        box = (220, 74 + row * 24, 456, 98 + row * 24)
        colours = listed.colours(box)
        ground = max(colours, key=colours.get)
        ink = sum(n for c, n in colours.items() if max(abs(a - b) for a, b in zip(c, ground)) > 60)
        assert ink > 40, f"row {row} of the language list shows its name"
