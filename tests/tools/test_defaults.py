"""The defaults images that the forms tool builds for "StdDefaults" and "MfgDefaults"."""

import os
import struct

import pytest
from conftest import LANGUAGES, REPOSITORY

from forms import blob, build_forms, defaults, ifr

BOARD = os.path.join(REPOSITORY, "resources", "forms", "board_setup.forms")
STORE = "11112222-3333-4444-5555-666677778888"


def records(image):
    """(name, GUID index, data) of each record, read the way the engine reads them."""
    out = []
    at = 0
    while at + 11 <= len(image) and image[at : at + 4] == b"VREC":
        size = struct.unpack_from("<H", image, at + 4)[0]
        record = image[at : at + size]
        assert sum(record[4:6]) + record[9] + sum(record[10:]) & 0xFF == 0, "the checksum balances"
        assert record[6:9] == b"\xff\xff\xff" and record[9] == 0x90
        name_end = 11
        while record[name_end : name_end + 2] != b"\0\0":
            name_end += 2
        extended = struct.unpack_from("<H", record, size - 2)[0]
        out.append((record[11:name_end].decode("utf-16-le"), record[10], record[name_end + 2 : size - extended]))
        at += size
    return out, image[at:]


def test_the_board_images_hold_each_variable_with_defaults():
    package, _, _, tables = build_forms.build(BOARD, LANGUAGES)
    standard, manufacturing = defaults.images(tables, package)
    found, guid_table = records(standard)
    assert [name for name, _, _ in found] == ["Setup", "Timeout", "ZELBRWSetup", "Breeze", "BreezeConfig",
                                              "VARSTORE_OCMR_SETTINGS_NAME", "SecureBootSetup", "NetworkStackVar"]
    setup = found[0][2]
    assert len(setup) == 459 and setup[441] == 2 and setup[442] == 2 and setup[42] == 1
    # A new machine opens setup in Advanced Mode, with sliding pages and the Normal tuning preset.
    assert (setup[455], setup[456], setup[457]) == (0, 1, 1)
    assert found[1][2] == b"\x0a\x00"
    breeze, curves = found[3][2], found[4][2]
    assert len(breeze) == 36 and breeze[0] == 1 and breeze[4] == 1
    # Every standard fan curve rises.
    for start in (0, 9, 18, 27):
        temperatures, duties = curves[start : start + 5], curves[start + 5 : start + 9]
        assert list(temperatures) == sorted(set(temperatures)) and list(duties) == sorted(set(duties))
    assert guid_table[-16:] == ifr.guid_bytes("EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"), "index 0 is the last entry"
    assert len(guid_table) == 16 * (max(index for _, index, _ in found) + 1)
    assert records(manufacturing)[0][0][2][442] == 2


def test_a_question_outside_its_variable_is_refused():
    fs = ifr.form_set("AAAAAAAA-0000-0000-0000-000000000001", 2, 3, children=[
        ifr.varstore_efi(1, STORE, "Small", 2),
        ifr.form(1, 2, [ifr.checkbox(2, 3, 0x10, 1, 4, 0, ifr.CHECKBOX_DEFAULT)])])
    package = ifr.forms_package([fs])
    builder = blob.BlobBuilder("AAAAAAAA-0000-0000-0000-000000000002", [blob.Variable("Small", STORE, 7, size=2)], [])
    builder.add_form_set(package)
    with pytest.raises(defaults.DefaultsError):
        defaults.images(builder.build(), package)
