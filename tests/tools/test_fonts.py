"""The font recipes: the characters each cut keeps, the check that the texts' characters are in their language's
font, and the console glyphs that the board registers for the CJK languages."""

import importlib.util
import os
import struct

from conftest import REPOSITORY

# The build installs both fonts; a missing one fails these tests.
LATIN_FONT = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
CJK_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"
LIST_GUID = "7378A907-E5EC-4962-861D-5E517F6A6A30"


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, os.path.join(REPOSITORY, path))
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


coverage = load("resources/fonts/coverage.py", "coverage")
console_glyphs = load("tools/console_glyphs.py", "console_glyphs")


def write_uni(folder, code, strings):
    lines = [f"#language {code}"] + [f'#string {name} "{text}"' for name, text in strings.items()]
    (folder / f"{code}.uni").write_text("\n".join(lines) + "\n", encoding="utf-8")


def test_the_cuts_keep_their_sets_and_every_character_their_languages_use(tmp_path):
    write_uni(tmp_path, "en-US", {"STR_A": "Caf\u00e9 \u2026"})
    write_uni(tmp_path, "ja-JP", {"STR_A": "\u30c6\u30b9\u30c8\u30fc \u9ed2"})
    latin = set(coverage.LATIN) | coverage.used([str(tmp_path)], "latin")
    cjk = coverage.cjk() | coverage.used([str(tmp_path)], "cjk")
    assert 0x2026 in latin and 0x30C6 not in latin, "a Latin language's ellipsis, no kana"
    assert {0x30FC, 0x9ED2, 0x2026, ord("A")} <= cjk, "the long vowel mark, the texts' kanji, and the Latin set"
    assert {0x3002, 0xFF1F, 0xAC00, 0x4E2D} <= coverage.cjk(), "punctuation, hangul and hanzi from the tables"


def test_the_check_names_each_string_whose_font_lacks_a_character(tmp_path):
    write_uni(tmp_path, "en-US", {"STR_FINE": "Boot", "STR_HANZI": "Boot \u555f\u52d5"})
    write_uni(tmp_path, "zh-cht", {"STR_FINE": "\u555f\u52d5", "STR_HANZI": "\u555f\u52d5"})
    write_uni(tmp_path, "ko-KR", {"STR_FINE": "\ubd80\ud305 \u0627", "STR_HANZI": "\ubd80\ud305"})
    cmaps = {"latin": coverage.read_cmap(LATIN_FONT), "cjk": coverage.read_cmap(CJK_FONT)}
    faults = coverage.missing([str(tmp_path)], cmaps)
    assert len(faults) == 2, faults
    assert any("en-US.uni: STR_HANZI: the latin font lacks U+52D5 \u52d5 U+555F \u555f" in f for f in faults)
    assert any("ko-KR.uni: STR_FINE: the cjk font lacks U+0627" in f for f in faults), "Arabic is in neither"
    assert coverage.main(["coverage.py", "check", "--font", f"latin={LATIN_FONT}", "--font", f"cjk={CJK_FONT}",
                          "--strings", str(tmp_path)]) == 1


def test_the_console_glyphs_are_a_simple_font_package_of_narrow_and_wide_glyphs(tmp_path):
    write_uni(tmp_path, "en-US", {"STR_A": "Entr\u00e9e"})
    write_uni(tmp_path, "ja-JP", {"STR_A": "\u2190\u5165\u529b\u3002 OK \u00e9"})
    out = tmp_path / "glyphs.bin"
    assert console_glyphs.main(["--font", CJK_FONT, "--strings", str(tmp_path), "--languages", "ja-JP",
                                "--list-guid", LIST_GUID, "-o", str(out)]) == 0
    data = out.read_bytes()
    (length,) = struct.unpack_from("<I", data, 16)
    assert length == len(data)
    (header,) = struct.unpack_from("<I", data, 20)
    size, kind = header & 0xFFFFFF, header >> 24
    narrow, wide = struct.unpack_from("<HH", data, 24)
    # The arrow narrow; the kanji and the full stop wide; the e acute, which English uses, is the firmware's.
    assert kind == 0x07 and (narrow, wide) == (1, 3)
    assert size == 8 + 22 * narrow + 44 * wide
    assert data[20 + size:] == struct.pack("<I", 4 | 0xDF << 24), "an end package closes the list"
    glyphs = data[28:20 + size]
    assert struct.unpack_from("<HB", glyphs, 0) == (0x2190, 0)
    for i, character in enumerate("\u3002\u5165\u529b"):
        at = 22 * narrow + 44 * i
        weight, attributes = struct.unpack_from("<HB", glyphs, at)
        assert (chr(weight), attributes) == (character, 0x02)
        assert any(glyphs[at + 3:at + 41]), f"{character} has ink"
        assert glyphs[at + 41:at + 44] == b"\0\0\0"
