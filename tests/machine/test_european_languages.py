"""The European languages under OVMF: each one chosen in the language list on Main redraws the tabs at once, and
every tab's name stays inside its tab and on the line where English stands: a name too long for its tab would be
cut at the tab's edges or wrap below. Leaving without saving brings English back, on the front page and in setup
entered again from it. In the text console, the power-on password box of Russian draws its title and its refusal in
the glyphs that the board registers."""
import struct
from pathlib import Path

from machine import variables as store
from test_gui_dialogs import TAB_BAR, accent_pixels, changed, dialog_shown, open_setup
from test_post_flow import ENGINE, password_record

GLYPHS = Path(__file__).resolve().parents[2] / "build" / "generated" / "fonts" / "console_glyphs.bin"
NARROW_SIZE, GLYPH_ROWS = 22, 19

# The tabs from the left, each kTabWidth wide with kTabGap between them, while the bar is not scrolled.
FIRST_TAB, TAB_WIDTH, TAB_GAP, TABS = 43, 92, 2, 8
# Positions in the language list, in the order of the string packages.
LIST_POSITION = {"en-US": 0, "fr-FR": 1, "de-DE": 5, "es-ES": 6, "ru-RU": 7}


def text_box(screen, left, right):
    """The bounding box of the text pixels of one tab (the grey or accent letters over the dark bar), or None."""
    top, bottom = TAB_BAR[1], TAB_BAR[3]
    xs, ys = [], []
    for y in range(top, bottom):
        for x in range(left, right):
            if max(screen.pixel(x, y)) > 96:
                xs.append(x)
                ys.append(y)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


def tab_boxes(screen):
    boxes = []
    for i in range(TABS):
        left = FIRST_TAB + i * (TAB_WIDTH + TAB_GAP)
        boxes.append((left, left + TAB_WIDTH, text_box(screen, left, left + TAB_WIDTH)))
    return boxes


# The language question's list, open over the rows above it: nine rows of 24 pixels, the marked one in the accent.
LANGUAGE_LIST = (452, 133, 789, 354)


def marked_row(screen):
    """The row of the open language list that the mark stands on, or None while the list is not drawn."""
    accents = [accent_pixels(screen, (456, 136 + 24 * row, 784, 154 + 24 * row)) for row in range(9)]
    row = max(range(9), key=accents.__getitem__)
    return row if accents[row] > 2000 else None


def choose_language(machine, before, shown, language):
    """Enter, Down to the language, Enter: each key only once the list shows the one before, since keys that come
    within one turn of setup's loop are dropped. Returns the screen once the tabs are redrawn in the language."""
    machine.press("enter")
    machine.wait_for_still_screen(lambda s: marked_row(s) == LIST_POSITION[shown], f"the list open on {shown}",
                                  box=LANGUAGE_LIST)
    for row in range(LIST_POSITION[shown] + 1, LIST_POSITION[language] + 1):
        machine.press("down")
        machine.wait_for_screen(lambda s, row=row: marked_row(s) == row, f"the mark on row {row}")
    machine.press("enter")
    return machine.wait_for_still_screen(changed(before, TAB_BAR, 100), f"the tabs of {language} drawn", box=TAB_BAR)


def test_every_language_keeps_its_tab_names_inside_the_tabs(start_machine, artifacts):
    machine, main = open_setup(start_machine)
    english = [box for _, _, box in tab_boxes(main)]
    assert all(english), "every English tab shows a name"
    # The line of the names: from the top of the capitals to the foot of the descenders.
    line_top, line_bottom = min(box[1] for box in english), max(box[3] for box in english)
    shown, before = "en-US", main
    for language in ("fr-FR", "de-DE", "es-ES", "ru-RU"):
        # Main opens on the language question; Enter opens its list at the language shown.
        screen = choose_language(machine, before, shown, language)
        screen.save(artifacts / f"{language}.png")
        for left, right, box in tab_boxes(screen):
            assert box, f"{language}: the tab at {left} shows no name"
            assert left < box[0] and box[2] < right - 1, f"{language}: the name at {left} reaches the tab's edge"
            # Accents may stand a little above the capitals.
            assert box[1] >= line_top - 4 and box[3] <= line_bottom + 2, (
                f"{language}: the name at {left} left the line of the English names")
        shown, before = language, screen
    machine.press("esc")
    machine.wait_for_screen(dialog_shown, "the exit question")
    machine.press("enter")
    # The front page, its first tile ("Setup") focused, enters setup again.
    machine.wait_for_screen(lambda s: accent_pixels(s, (90, 105, 246, 227)) > 200, "the front page")
    machine.press("enter")
    again = machine.wait_for_screen(lambda s: not changed(main, TAB_BAR, 0)(s), "the tabs in English again")
    again.save(artifacts / "en-US-again.png")
    # Each choice went to the language's store at once; leaving without saving takes English back there too.
    machine.wait_until(lambda: (machine.variable("PlatformLang") or b"").startswith(b"en"),
                       "PlatformLang naming English again")


def narrow_glyph(character):
    """The 19 rows of the board's 8-pixel glyph for a character, as strings of 0 and 1."""
    data = GLYPHS.read_bytes()
    narrow, _ = struct.unpack_from("<HH", data, 20 + 4)
    for at in range(20 + 8, 20 + 8 + narrow * NARROW_SIZE, NARROW_SIZE):
        if struct.unpack_from("<H", data, at)[0] == ord(character):
            return [f"{row:08b}" for row in data[at + 3:at + 3 + GLYPH_ROWS]]
    raise AssertionError(f"no console glyph for {character!r}")


def shows_glyph(screen, rows):
    """True when the glyph stands somewhere on the screen in one colour (its ink) over others."""
    width, height = screen.size
    pixels = screen.image.load()
    inked = [r for r, row in enumerate(rows) if "1" in row]
    for y in range(height - GLYPH_ROWS):
        for x in range(width - 8):
            ink = pixels[x + rows[inked[0]].index("1"), y + inked[0]]
            if all((pixels[x + c, y + r] == ink) == (bit == "1") for r in inked for c, bit in enumerate(rows[r])):
                return True
    return False


def test_the_russian_password_box_draws_its_texts_in_the_boards_glyphs(start_machine, artifacts):
    machine = start_machine(set_variables=[
        ("PlatformLang", store.GLOBAL_VARIABLE, store.DEFAULT_ATTRIBUTES, b"ru-RU\0"),
        ("ZELBRWSetup", ENGINE, store.DEFAULT_ATTRIBUTES, password_record(0, "kv7user", "kv7admin"))])
    machine.wait_for_log(r"kova-setup: password prompt$")
    # "Введите пароль", and "Неверный пароль" once a wrong password was typed.
    box = machine.wait_for_screen(lambda s: shows_glyph(s, narrow_glyph("д")), "the Russian title in the box")
    box.save(artifacts / "password-ru-RU.png")
    machine.type_text("nope\n")
    refusal = machine.wait_for_screen(lambda s: shows_glyph(s, narrow_glyph("ы")), "the Russian refusal")
    refusal.save(artifacts / "refused-ru-RU.png")
