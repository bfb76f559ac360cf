"""The string tool: .uni sources and the id table to HII string packages and C++ ids."""

import os
import shutil
import struct
import subprocess
import uuid

import pytest
from conftest import LANGUAGES, REPOSITORY

from strings import build_strings, check_translations, uni

LIST_GUID = "3B8A7C52-E1D4-4F09-A6B3-92C5D0E8F147"


def read_package_list(data):
    """A reader of our own, written from the firmware's layout: {language: {id: text}}, and the list GUID."""
    guid = str(uuid.UUID(bytes_le=data[:16])).upper()
    (length,) = struct.unpack_from("<I", data, 16)
    assert length == len(data)
    languages = {}
    blocks_seen = []
    pos = 20
    while True:
        (header,) = struct.unpack_from("<I", data, pos)
        size, kind = header & 0xFFFFFF, header >> 24
        assert size >= 4 and pos + size <= len(data)
        if kind == 0xDF:
            assert size == 4 and pos + size == len(data)
            break
        assert kind == 0x04, f"package type {kind:#x}"
        package = data[pos : pos + size]
        header_size, info_offset = struct.unpack_from("<II", package, 4)
        (name_id,) = struct.unpack_from("<H", package, 44)
        code = package[46 : package.index(0, 46)].decode("ascii")
        assert header_size == info_offset == 46 + len(code) + 1 and name_id == 1
        strings, kinds = read_blocks(package, info_offset)
        languages[code] = strings
        blocks_seen.append(kinds)
        pos += size
    return guid, languages, blocks_seen


def read_blocks(package, pos):
    strings = {}
    kinds = []
    next_id = 1
    while True:
        kind = package[pos]
        kinds.append(kind)
        if kind == 0x00:
            assert pos + 1 == len(package), "bytes after the END block"
            return strings, kinds
        if kind == 0x14:
            end = pos + 1
            while package[end : end + 2] != b"\0\0":
                end += 2
            strings[next_id] = package[pos + 1 : end].decode("utf-16-le")
            next_id += 1
            pos = end + 2
        elif kind == 0x22:
            next_id += package[pos + 1]
            pos += 2
        elif kind == 0x21:
            next_id += struct.unpack_from("<H", package, pos + 1)[0]
            pos += 3
        else:
            raise AssertionError(f"unexpected block {kind:#x}")


def make_source(tmp_path, ids, files):
    folder = tmp_path / "strings"
    folder.mkdir()
    (folder / "ids.txt").write_text("".join(f"{name} = {value}\n" for name, value in ids.items()))
    for name, text in files.items():
        (folder / f"{name}.uni").write_text(text, encoding="utf-8")
    return str(folder)


def build(folder, languages, tmp_path):
    out = tmp_path / "out.bin"
    status = build_strings.main(["--source", folder, "--languages", ",".join(languages), "--list-guid", LIST_GUID,
                                 "--package-list", str(out)])
    return status, out


def test_the_driver_strings_parse_back_in_every_language(tmp_path):
    folder = os.path.join(REPOSITORY, "resources", "strings")
    status, out = build(folder, LANGUAGES, tmp_path)
    assert status == 0
    guid, languages, _ = read_package_list(out.read_bytes())
    ids = uni.read_ids(os.path.join(folder, "ids.txt"))
    english = uni.read_uni(os.path.join(folder, "en-US.uni"))
    assert guid == LIST_GUID
    assert list(languages) == LANGUAGES
    for code, strings in languages.items():
        assert set(strings) == set(ids.values()), code
        assert strings[1] == uni.read_uni(os.path.join(folder, f"{code}.uni")).strings["STR_LANGUAGE_NAME"]
    # Ids the engine asks for by number hold the texts it expects.
    fixed = {18: "No option to boot to.\r\n\r\n\r", 6: "Disabled", 5: "Enabled", 56: "Ok", 71: "ERROR",
             74: "Invalid Input Range", 83: "Enter Setup", 503: "Edit Box"}
    for string_id, text in fixed.items():
        assert languages["en-US"][string_id] == text
    # Every language shows its own text where its file has one, and English where it has none yet.
    for code, strings in languages.items():
        own = uni.read_uni(os.path.join(folder, f"{code}.uni")).strings
        for name, string_id in ids.items():
            assert strings[string_id] == own.get(name, english.strings[name]), (code, name)
    assert languages["fr-FR"][40] == "Enregistrer et quitter"


@pytest.mark.parametrize(
    "ids, blocks",
    [
        ({"STR_A": 1, "STR_B": 2}, [0x14, 0x14, 0x00]),
        ({"STR_A": 1, "STR_B": 4}, [0x14, 0x22, 0x14, 0x00]),
        ({"STR_A": 3}, [0x22, 0x14, 0x00]),
        ({"STR_A": 1, "STR_B": 300}, [0x14, 0x21, 0x14, 0x00]),
        ({"STR_A": 1, "STR_B": 0xFFFF}, [0x14, 0x21, 0x14, 0x00]),
    ],
)
def test_holes_between_ids_are_skip_blocks(tmp_path, ids, blocks):
    body = "".join(f'#string {name} "{name.lower()}"\n' for name in ids)
    folder = make_source(tmp_path, ids, {"en-US": "#language en-US\n" + body})
    status, out = build(folder, ["en-US"], tmp_path)
    assert status == 0
    _, languages, kinds = read_package_list(out.read_bytes())
    assert kinds == [blocks]
    assert languages["en-US"] == {value: name.lower() for name, value in ids.items()}


ENGLISH = '#language en-US\n#string STR_COUNT "%d of %s"\n#string STR_NAME "Name: %a"\n'


@pytest.mark.parametrize(
    "french, ok, french_count",
    [
        # A complete language must keep every field of English, in order.
        ('#language fr-FR\n#complete\n#string STR_COUNT "%d sur %s"\n#string STR_NAME "Nom : %a"\n', True,
         "%d sur %s"),
        ('#language fr-FR\n#complete\n#string STR_COUNT "%s sur %d"\n#string STR_NAME "Nom : %a"\n', False, None),
        ('#language fr-FR\n#complete\n#string STR_COUNT "%d sur %s %r"\n#string STR_NAME "Nom : %a"\n', False,
         None),
        ('#language fr-FR\n#complete\n#string STR_COUNT "%02d sur %s"\n#string STR_NAME "Nom : %a"\n', False,
         None),
        ('#language fr-FR\n#complete\n#string STR_COUNT "%d sur %s"\n', False, None),
        # An incomplete language takes English for a missing text or a text with other fields.
        ('#language fr-FR\n#string STR_COUNT "%s sur %d"\n', True, "%d of %s"),
        ('#language fr-FR\n#string STR_COUNT "100%% : %d sur %s"\n', True, "100%% : %d sur %s"),
    ],
)
def test_format_fields_and_missing_texts_of_complete_languages(tmp_path, capsys, french, ok, french_count):
    folder = make_source(tmp_path, {"STR_COUNT": 1, "STR_NAME": 2}, {"en-US": ENGLISH, "fr-FR": french})
    status, out = build(folder, ["en-US", "fr-FR"], tmp_path)
    assert (status == 0) == ok, capsys.readouterr().err
    if ok:
        _, languages, _ = read_package_list(out.read_bytes())
        assert languages["fr-FR"][1] == french_count
    else:
        assert "fr-FR.uni" in capsys.readouterr().err
        assert not out.exists()


@pytest.mark.parametrize(
    "ids, files, message",
    [
        ({"STR_A": 1, "STR_B": 1}, {"en-US": '#language en-US\n#string STR_A "a"\n'}, "already taken"),
        ({"STR_A": 0}, {"en-US": '#language en-US\n#string STR_A "a"\n'}, "outside"),
        ({"STR_A": 1}, {"en-US": '#language en-US\n#string STR_A "a"\n#string STR_X "x"\n'}, "not in the id table"),
        ({"STR_A": 1, "STR_B": 2}, {"en-US": '#language en-US\n#string STR_A "a"\n'}, "no text for STR_B"),
        ({"STR_A": 1}, {"en-US": '#string STR_A "a"\n'}, "must start with #language"),
        ({"STR_A": 1}, {"en-US": '#language en-US\n#string STR_A "a\\q"\n'}, "unknown escape"),
        ({"STR_A": 1}, {"en-US": '#language en-US\n#string STR_A "\\U0001F600"\n'}, "unknown escape"),
        ({"STR_A": 1}, {"en-US": '#language en-US\n#string STR_A "a"\n#string STR_A "b"\n'}, "defined twice"),
        ({"STR_A": 1}, {"en-US": '#language en-US\n#string STR_A "\U0001F600"\n'}, "outside UCS-2"),
    ],
)
def test_faulty_sources_stop_the_build_with_their_place(tmp_path, capsys, ids, files, message):
    folder = make_source(tmp_path, ids, files)
    status, out = build(folder, ["en-US"], tmp_path)
    assert status == 1
    assert message in capsys.readouterr().err
    assert not out.exists()


def test_continuation_lines_and_escapes(tmp_path):
    text = ('\ufeff// comment\n#language en-US\n#string STR_A "one\\r\\n"\n   "two \\"2\\" \\u2192"\n'
            '#string STR_B ""\n')
    folder = make_source(tmp_path, {"STR_A": 1, "STR_B": 2}, {"en-US": text})
    status, out = build(folder, ["en-US"], tmp_path)
    assert status == 0
    _, languages, _ = read_package_list(out.read_bytes())
    assert languages["en-US"] == {1: 'one\r\ntwo "2" \u2192', 2: ""}


def test_the_id_header_compiles_and_names_every_id(tmp_path):
    header = tmp_path / "kova" / "string_ids.h"
    folder = os.path.join(REPOSITORY, "resources", "strings")
    status = build_strings.main(["--source", folder, "--languages", "en-US", "--list-guid", LIST_GUID,
                                 "--header", str(header)])
    assert status == 0
    text = header.read_text()
    assert "namespace kova::strings {" in text
    assert "constexpr uint16_t kNoBootOption = 18;" in text
    assert "constexpr uint16_t kEditBoxPrompt = 504;" in text
    check = tmp_path / "check.cpp"
    check.write_text('#include "kova/string_ids.h"\nstatic_assert(kova::strings::kDisabled == 6);\n')
    subprocess.run([shutil.which("c++"), "-std=c++20", "-fsyntax-only", "-I", str(tmp_path), str(check)], check=True)


TRANSLATION_IDS = {"STR_COUNT": 1, "STR_HELP": 2, "STR_NAME": 3}
TRANSLATION_ENGLISH = ('#language en-US\n#string STR_COUNT "%d of %s"\n#string STR_HELP "one\\r\\ntwo"\n'
                       '#string STR_NAME "Name"\n')


@pytest.mark.parametrize(
    "french, status, lines",
    [
        # Missing texts are listed but pass: English strings arrive before their translations.
        ('#string STR_COUNT "%d sur %s"\n', 0, ["fr-FR: 2 missing, 0 placeholder mismatches",
                                                 "missing: STR_HELP STR_NAME"]),
        ('#string STR_COUNT "100%% : %d sur %s"\n#string STR_HELP "un\\r\\ndeux"\n#string STR_NAME "Nom"\n', 0,
         ["fr-FR: 0 missing, 0 placeholder mismatches"]),
        # Fields in another order, of another width or kind, and a lost line break all fail.
        ('#string STR_COUNT "%s sur %d"\n', 1, ["STR_COUNT: %s %d, en-US has %d %s"]),
        ('#string STR_COUNT "%02d sur %s"\n', 1, ["STR_COUNT: %02d %s, en-US has %d %s"]),
        ('#string STR_COUNT "%d sur %a"\n', 1, ["STR_COUNT: %d %a, en-US has %d %s"]),
        ('#string STR_HELP "un deux"\n', 1, ["STR_HELP: none, en-US has \\r \\n"]),
        ('#string STR_HELP "un\\n\\rdeux"\n#string STR_NAME "Nom %d"\n', 1,
         ["fr-FR: 1 missing, 2 placeholder mismatches", "STR_HELP: \\n \\r, en-US has \\r \\n",
          "STR_NAME: %d, en-US has none"]),
    ],
)
def test_the_translation_check_fails_on_placeholders_and_lists_missing_ids(tmp_path, capsys, french, status, lines):
    folder = make_source(tmp_path, TRANSLATION_IDS,
                         {"en-US": TRANSLATION_ENGLISH, "fr-FR": "#language fr-FR\n" + french})
    assert check_translations.main(["--source", folder, "--missing"]) == status
    report = capsys.readouterr().out
    for line in lines:
        assert line in report, report

