"""The forms tool: IFR packages and the setup data blob, read back byte by byte."""

import os
import struct
import uuid

import pytest
from conftest import LANGUAGES, REPOSITORY

from forms import blob, build_forms, ifr

BOARD = os.path.join(REPOSITORY, "resources", "forms", "board_setup.forms")
FORM_SET = "7B59104A-C00D-4158-87FF-F04D6396A915"
STORE = "EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9"
ENGINE = "A4F1E9B2-6C3D-4B7A-8E52-1D9C0F3A7B64"


def guid(raw):
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def u16(data, pos):
    return struct.unpack_from("<H", data, pos)[0]


def u32(data, pos):
    return struct.unpack_from("<I", data, pos)[0]


class BlobReader:
    """Reads a blob the way the engine does, straight from the byte layout."""

    def __init__(self, data):
        self.data = data
        self.screen, self.pages_at, self.controls_at, self.variables_at, self.sizes_at, self.conditions_at, \
            self.form_sets_at = struct.unpack_from("<7I", data, 40)

    def offsets(self, at):
        count = u32(self.data, at)
        return [u32(self.data, at + 4 + 4 * i) for i in range(count)]

    def pages(self):
        out = []
        for offset in self.offsets(self.pages_at):  # counted from the blob's start
            d = self.data
            count = u32(d, offset + 28)
            out.append({
                "handle": struct.unpack_from("<Q", d, offset)[0], "form_set": u16(d, offset + 8),
                "form_id": u16(d, offset + 10), "title_bar": u16(d, offset + 12), "title": u16(d, offset + 14),
                "page": u16(d, offset + 16), "parent": u16(d, offset + 18), "flags": u32(d, offset + 20),
                "controls": [u32(d, offset + 32 + 4 * i) for i in range(count)], "end": offset + 32 + 4 * count,
            })
        return out

    def control(self, offset):
        d = self.data
        at = self.controls_at + offset
        size = u16(d, at + 58)
        count = d[at + 16]
        return {
            "handle": struct.unpack_from("<Q", d, at)[0], "variable": u32(d, at + 8), "question_id": u16(d, at + 12),
            "device_path": u16(d, at + 14), "default_count": count, "target_question": u16(d, at + 18),
            "type": u16(d, at + 20) & 0xFFF, "page": u16(d, at + 22), "destination": u16(d, at + 24),
            "flags": u32(d, at + 28), "help": u16(d, at + 32), "list_key": u16(d, at + 34),
            "ordinal": u16(d, at + 36), "instance": u16(d, at + 38),
            "question": struct.unpack_from("<q", d, at + 40)[0], "condition": struct.unpack_from("<q", d, at + 48)[0],
            "width": u16(d, at + 56), "default_size": size, "prompt": u16(d, at + 60),
            "manufacturing": d[at + 64 : at + 64 + size], "standard": d[at + 64 + size : at + 64 + 2 * size],
            "default_list": [(u16(d, p), d[p + 2 : p + 2 + size])
                             for p in range(at + 64 + 2 * size, at + 64 + 2 * size + count * (size + 2), size + 2)],
        }

    def variables(self):
        out = []
        for offset in self.offsets(self.variables_at):  # counted from the list's start
            at = self.variables_at + offset
            r = self.data[at : at + 128]
            name = r[16:96].decode("utf-16-le").split("\0")[0]
            out.append({"guid": guid(r[0:16]), "name": name, "attributes": u32(r, 96), "varstore_id": u32(r, 100),
                        "flags": u32(r, 104), "info": u16(r, 108), "handle": struct.unpack_from("<Q", r, 112)[0],
                        "size": u16(r, 120)})
        return out

    def conditions(self):
        out = []
        for offset in self.offsets(self.conditions_at):
            r = self.data[self.conditions_at + offset : self.conditions_at + offset + 152]
            out.append({"guid": guid(r[0:16]), "paths": r[16:144].decode("utf-16-le").split("\0")[0],
                        "flags": u32(r, 144), "kind": u32(r, 148)})
        return out

    def form_sets(self):
        offsets = self.offsets(self.form_sets_at)
        first = self.form_sets_at + offsets[0]
        # Entries lie back to back: entry n is 20 bytes after entry n - 1.
        assert all(self.form_sets_at + o == first + 20 * i for i, o in enumerate(offsets))
        return [(guid(self.data[p : p + 16]), u16(self.data, p + 16), u16(self.data, p + 18))
                for p in (first + 20 * i for i in range(len(offsets)))]

    def package_sizes(self):
        return [u32(self.data, p) for p in range(self.sizes_at, self.conditions_at, 8)]


@pytest.fixture(scope="module")
def board():
    package, package_list, data, tables = build_forms.build(BOARD, LANGUAGES)
    return package, package_list, BlobReader(data), tables


def compile_forms(children, variables=None, conditions=()):
    """A blob for one small form set of a test's own."""
    fs = ifr.form_set(FORM_SET, 2, 3, children=[ifr.varstore_efi(1, STORE, "Setup", 459)] + list(children))
    package = ifr.forms_package([fs])
    variables = variables or [blob.Variable("Setup", STORE, 7, size=459)]
    builder = blob.BlobBuilder(ENGINE, variables, conditions).add_form_set(package)
    data, where = blob.encode(builder.build())
    return package, BlobReader(data), where


def test_the_header_points_at_each_table_in_order(board):
    _, _, reader, _ = board
    data = reader.data
    assert guid(data[20:36]) == ENGINE
    assert data[0:20] == bytes(20) and data[36:40] == bytes(4)
    order = [reader.screen, reader.pages_at, reader.controls_at, reader.variables_at, reader.sizes_at,
             reader.conditions_at, reader.form_sets_at]
    assert order == sorted(order) and order[0] >= 68 and order[-1] < len(data)
    assert u16(data, reader.screen + 8) == 3 and u16(data, reader.screen + 10) == 4
    # Every page record lies inside the page list's area, before the control blob.
    assert all(p["end"] <= reader.controls_at for p in reader.pages())


def test_a_control_record_places_each_field_at_its_byte(tmp_path):
    package, reader, _ = compile_forms([
        ifr.form(1, 4, [
            ifr.suppress_if(ifr.eq_id_val(0x21, 1), [
                ifr.numeric(5, 6, 0x20, 1, 10, 0, 100, 1, width=2, flags=ifr.QF_RESET_REQUIRED | ifr.QF_CALLBACK,
                            children=[ifr.default(7, ifr.TYPE_NUM_16), ifr.default(9, ifr.TYPE_NUM_16, 0x20),
                                      ifr.default(11, ifr.TYPE_NUM_16, 3), ifr.refresh(10),
                                      ifr.varstore_device(12)]),
            ]),
            ifr.ref(13, 14, 0x22, 2, target_question=0x30),
        ]),
        ifr.form(2, 8, []),
    ])
    pages = reader.pages()
    numeric = reader.control(pages[1]["controls"][0])
    expected = {
        "handle": 0, "variable": 0, "question_id": 0x20, "device_path": 12, "default_count": 3,
        "target_question": 0, "type": blob.CT_NUMERIC, "page": 1, "destination": 0xFFFF,
        "flags": blob.CF_PRESENT | blob.CF_RESET_REQUIRED | blob.CF_INTERACTIVE | (50 << 8), "help": 6,
        "instance": 0, "width": 2, "default_size": 2, "prompt": 5,
        "standard": b"\x07\x00", "manufacturing": b"\x09\x00",
        "default_list": [(0, b"\x07\x00"), (0x20, b"\x09\x00"), (3, b"\x0b\x00")],
    }
    for name, value in expected.items():
        assert numeric[name] == value, name
    # The question is its opcode's offset in the package; the condition counts back from it to the SUPPRESS_IF.
    assert package[numeric["question"]] == ifr.NUMERIC
    assert package[numeric["question"] + numeric["condition"]] == ifr.SUPPRESS_IF
    assert numeric["list_key"] == numeric["ordinal"]
    reference = reader.control(pages[1]["controls"][1])
    assert (reference["type"], reference["destination"], reference["target_question"]) == (blob.CT_SUBMENU, 2, 0x30)
    assert reference["condition"] == 0 and package[reference["question"]] == ifr.REF


def test_page_records_and_the_root_page(board):
    package, _, reader, _ = board
    pages = reader.pages()
    assert [p["page"] for p in pages] == list(range(len(pages)))
    root = pages[0]
    assert (root["handle"], root["form_set"], root["form_id"], root["parent"]) == (0, 0, 0, 0)
    # The root lists each top-level page by its slot in the root package the parser builds (27 + 15 n).
    top = [p["page"] for p in pages[1:] if p["parent"] == 0]
    entries = [reader.control(o) for o in root["controls"]]
    assert [(c["type"], c["destination"], c["question"]) for c in entries] == [
        (blob.CT_SUBMENU, page, 27 + 15 * n) for n, page in enumerate(top)]
    by_form = {p["form_id"]: p for p in pages[1:]}
    assert by_form[10001]["parent"] == 0
    tabs = [10003, 10004, 10009, 10010, 10013, 10015, 10017, 10018]
    assert all(by_form[f]["parent"] == by_form[10001]["page"] for f in tabs)
    assert all(p["form_set"] == 1 and p["handle"] == 0 for p in pages[1:])
    assert reader.form_sets() == [(ENGINE, 0, 0), (FORM_SET, 1, 0)]
    assert reader.package_sizes() == [len(package)]
    # A page without controls lists none; the blob still starts with a free record for it at offset 0.
    assert by_form[10003]["controls"] == []
    assert reader.data[reader.controls_at : reader.controls_at + 64] == bytes(64)


def test_the_board_variable_table_keeps_its_positions(board):
    _, _, reader, _ = board
    variables = reader.variables()
    assert len(variables) == 64
    fixed = {0: ("Setup", STORE, 459), 1: ("PlatformLang", None, None), 2: ("Timeout", None, 2),
             5: ("ZELBRWSetup", None, 81), 6: ("IDESecDev", None, 146), 7: ("BootOrder", None, None),
             8: ("LegacyDevOrder", None, None), 11: ("BootManager", None, 2), 12: ("BootNowCount", None, 2),
             15: ("LegacyGroup", None, 2), 18: ("DynamicPageCount", "B63BF800-F267-4F55-9217-E97FB3B69846", 8),
             22: ("DriverManager", None, 2), 23: ("DriverOrder", None, None)}
    for index, (name, vendor, size) in fixed.items():
        v = variables[index]
        assert v["name"] == name, index
        assert vendor is None or v["guid"] == vendor
        assert size is None or v["size"] == size
    assert all(v["handle"] == 0 for v in variables)
    # The board's forms declare "Setup", "Timeout" and the passwords as EFI varstores.
    assert variables[0]["flags"] == blob.VF_EFI_VARSTORE and variables[0]["varstore_id"] == 1
    reset = [i for i, v in enumerate(variables) if v["varstore_id"] == 0xF017]
    assert len(reset) == 1 and variables[reset[0]]["flags"] & blob.VF_EFI_VARSTORE
    for index in (4, 6, 11, 12, 13, 14, 15, 18, 22, 24):
        assert variables[index]["flags"] & blob.VF_NEVER_WRITTEN, index
    for index in (9, 25):
        assert variables[index]["flags"] == blob.VF_CACHE_ONLY | blob.VF_NEVER_WRITTEN
    fillers = [v for v in variables if v["name"].startswith("SetupFiller")]
    assert fillers and all(v["flags"] == blob.VF_CACHE_ONLY | blob.VF_NEVER_WRITTEN for v in fillers)


def test_condition_records(board):
    _, _, reader, _ = board
    conditions = reader.conditions()
    assert {"guid": "C0B4FB05-15E5-4588-9FE9-B3D39C067715", "paths": "", "flags": 1, "kind": 18} in conditions
    entry = blob.ConditionEntry("11111111-2222-3333-4444-555555555555", 2, 0x05, "fs0:\\a.efi|fs1:\\b.efi").encode()
    assert len(entry) == 152
    assert entry[16:144].decode("utf-16-le").split("\0")[0] == "fs0:\\a.efi|fs1:\\b.efi"
    assert (u32(entry, 144), u32(entry, 148)) == (0x05, 2)


# Fixed lengths of the opcodes the board uses; None for those whose length depends on their content.
OPCODE_LENGTHS = {
    ifr.FORM: 6, ifr.SUBTITLE: 7, ifr.TEXT: 8, ifr.CHECKBOX: 14, ifr.PASSWORD: 17, ifr.SUPPRESS_IF: 2,
    ifr.REF: 15, ifr.DATE: 14, ifr.TIME: 14, ifr.END: 2, ifr.DEFAULTSTORE: 6, ifr.EQ_ID_VAL: 6, ifr.GUID: 21,
    ifr.ONE_OF: None, ifr.NUMERIC: None, ifr.ONE_OF_OPTION: None, ifr.DEFAULT: None, ifr.VARSTORE_EFI: None,
    ifr.VARSTORE: None, ifr.FORM_SET: 39, ifr.TRUE: 2, ifr.NOT: 2, ifr.AND: 2, ifr.OR: 2, ifr.GRAY_OUT_IF: 2,
    ifr.GREATER_THAN: 2, ifr.QUESTION_REF1: 4, ifr.UINT16: 4, ifr.INCONSISTENT_IF: 4, ifr.REFRESH: 3, ifr.ACTION: 15,
    ifr.RESET_BUTTON: 8, ifr.STRING: 16, ifr.ORDERED_LIST: 15,
}


def test_board_opcode_lengths_and_scopes_balance(board):
    package, _, _, _ = board
    assert u32(package, 0) == len(package) | (2 << 24)
    depth = 0
    for pos, opcode, length, scope in ifr.walk(package, 4):
        assert opcode in OPCODE_LENGTHS, f"opcode {opcode:#x} at {pos}"
        if OPCODE_LENGTHS[opcode] is not None:
            assert length == OPCODE_LENGTHS[opcode], f"opcode {opcode:#x} at {pos}"
        if opcode in (ifr.ONE_OF, ifr.NUMERIC):
            assert length == 14 + 3 * (1 << (package[pos + 13] & 3))
        if opcode == ifr.ONE_OF_OPTION:
            assert length == 6 + {0: 1, 1: 2, 2: 4, 3: 8}[package[pos + 5]]
        if opcode in (ifr.VARSTORE_EFI, ifr.VARSTORE):
            name = 26 if opcode == ifr.VARSTORE_EFI else 22
            assert package.index(0, pos + name) == pos + length - 1
        depth += 1 if scope else 0
        depth -= 1 if opcode == ifr.END else 0
        assert depth >= 0
    assert depth == 0


def test_the_board_package_list_holds_its_forms_and_strings(board):
    package, package_list, _, _ = board
    pos = 20
    kinds = []
    while True:
        header = u32(package_list, pos)
        kinds.append(header >> 24)
        if header >> 24 == 2:
            assert package_list[pos : pos + (header & 0xFFFFFF)] == package
        if header >> 24 == 0xDF:
            break
        pos += header & 0xFFFFFF
    assert kinds == [2] + [4] * len(LANGUAGES) + [0xDF]


def test_defaults_of_each_question_kind():
    package, reader, _ = compile_forms([ifr.form(1, 4, [
        ifr.checkbox(5, 0, 0x20, 1, 0, checkbox_flags=ifr.CHECKBOX_DEFAULT),
        ifr.checkbox(5, 0, 0x21, 1, 1, checkbox_flags=ifr.CHECKBOX_DEFAULT_MFG),
        ifr.checkbox(5, 0, 0x22, 1, 2),
        ifr.one_of(5, 0, 0x23, 1, 3, [ifr.one_of_option(6, 1), ifr.one_of_option(7, 2, ifr.OPTION_DEFAULT),
                                      ifr.one_of_option(8, 3, ifr.OPTION_DEFAULT_MFG)]),
        ifr.one_of(5, 0, 0x24, 1, 4, [ifr.one_of_option(6, 0x1234, ifr.OPTION_DEFAULT, ifr.TYPE_NUM_16)], width=2),
        ifr.numeric(5, 0, 0x25, 1, 6, 0, 255, children=[ifr.default_expression(ifr.constant(9))]),
        ifr.numeric(5, 0, 0x26, 1, 7, 0, 255, children=[ifr.default_expression(ifr.question_ref1(0x25))]),
        ifr.numeric(5, 0, 0x27, 1, 8, 0, 255,
                    children=[ifr.default_expression(ifr.binary(ifr.ADD, ifr.constant(2), ifr.constant(3)))]),
    ])])
    controls = [reader.control(o) for o in reader.pages()[1]["controls"]]
    got = [(c["default_size"], bytes(c["standard"]), bytes(c["manufacturing"]), c["flags"] & blob.CF_EXPRESSION_DEFAULT)
           for c in controls]
    assert got == [
        (1, b"\x01", b"\x00", 0),
        (1, b"\x00", b"\x01", 0),
        (0, b"", b"", 0),
        (1, b"\x02", b"\x03", 0),
        (2, b"\x34\x12", b"\x00\x00", 0),
        (1, b"\x09", b"\x00", 0),  # a VALUE holding a constant is a constant default
        (1, b"\x00", b"\x00", blob.CF_EXPRESSION_DEFAULT),  # a computed one is left to the engine
        (1, b"\x00", b"\x00", blob.CF_EXPRESSION_DEFAULT),  # 2 + 3 begins with a constant but is no constant
    ]


def test_a_time_default_fills_its_list_entry():
    # A default of a size other than 1, 2, 4 or 8 bytes still has its entry, where the count says it is.
    value = (12, 34, 56)
    _, reader, _ = compile_forms([ifr.form(1, 4, [
        ifr.time(5, 0, 0x20, 1, 0, children=[ifr.default(value, ifr.TYPE_TIME, 0x20)]),
    ])])
    control = reader.control(reader.pages()[1]["controls"][0])
    assert control["default_count"] == 1
    assert control["default_list"] == [(0x20, bytes([12, 34, 56]))]


def test_conditions_locked_and_check_records():
    package, reader, _ = compile_forms([ifr.form(1, 4, [
        ifr.suppress_if(ifr.eq_id_val(0x20, 1), [
            ifr.checkbox(5, 0, 0x20, 1, 0),
            ifr.gray_out_if(ifr.true(), [ifr.checkbox(5, 0, 0x21, 1, 1)]),
            ifr.checkbox(5, 0, 0x22, 1, 2, children=[
                ifr.inconsistent_if(9, ifr.eq_id_val(0x22, 1)), ifr.no_submit_if(10, ifr.false())]),
        ]),
        ifr.checkbox(5, 0, 0x23, 1, 3),
        ifr.locked(),
        ifr.checkbox(5, 0, 0x24, 1, 4),
    ])])
    controls = [reader.control(o) for o in reader.pages()[1]["controls"]]
    suppress = next(pos for pos, op, _, _ in ifr.walk(package, 4) if op == ifr.SUPPRESS_IF)
    kinds = [c["type"] for c in controls]
    assert kinds == [10, 10, 10, 9, 22, 9, 22, 10, 0, 10]
    # The three questions inside the SUPPRESS_IF share it as their first condition; the one after has none.
    for c in controls[:3]:
        assert c["question"] + c["condition"] == suppress
    assert controls[7]["condition"] == 0
    # Check records have no question; their condition is the check opcode itself, counted from the package.
    for c in controls[3:7]:
        assert c["question"] == 0 and c["question_id"] == 0x22
        assert package[c["condition"]] == (ifr.INCONSISTENT_IF if c["type"] == 9 else ifr.NO_SUBMIT_IF)
    # A LOCKED at form level makes only the later controls read-only.
    assert [bool(c["flags"] & blob.CF_READ_ONLY) for c in controls] == [False] * 8 + [False, True]
    # Questions have ordinals of their own, in opcode order; the two passes over a question's checks give the same.
    ordinals = [c["ordinal"] for c in controls]
    questions = ordinals[:3] + ordinals[7:]
    assert len(set(questions)) == 6 and questions == sorted(questions)
    assert ordinals[3:5] == ordinals[5:7]


@pytest.mark.parametrize("interval, value", [(10, 50), (51, 255), (52, 255), (0, 0)])
def test_refresh_values(interval, value):
    _, reader, _ = compile_forms([ifr.form(1, 4, [
        ifr.numeric(5, 0, 0x20, 1, 0, 0, 9, children=[ifr.refresh(interval)]),
        ifr.date(5, 0, 0x21, 0, 0, date_flags=ifr.STORAGE_TIME),
        ifr.time(5, 0, 0x22, 1, 4),
    ])])
    controls = [reader.control(o) for o in reader.pages()[1]["controls"]]
    assert [(c["flags"] >> 8) & 0xFF for c in controls] == [value, 5, 0]


def test_form_map_parents_follow_the_last_reference_and_break_cycles():
    # Form 1 is first; 2 is reached from 1 and then from 3, so 3 is its parent; 4 and 5 reference each other.
    _, reader, _ = compile_forms([
        ifr.form(1, 4, [ifr.ref(5, 0, 0x21, 2), ifr.ref(5, 0, 0x22, 3), ifr.ref(5, 0, 0x23, 4)]),
        ifr.form(2, 4, []),
        ifr.form(3, 4, [ifr.ref(5, 0, 0x24, 2)]),
        ifr.form(4, 4, [ifr.ref(5, 0, 0x25, 5)]),
        ifr.form(5, 4, [ifr.ref(5, 0, 0x26, 4)]),
    ])
    parents = {p["form_id"]: p["parent"] for p in reader.pages()[1:]}
    page = {p["form_id"]: p["page"] for p in reader.pages()[1:]}
    assert parents[1] == 0 and parents[3] == page[1] and parents[2] == page[3]
    assert {parents[4], parents[5]} == {page[1], page[4]}


def test_builds_are_stable_and_ordinals_unique_in_each_form(board):
    _, _, reader, _ = board
    _, _, again, _ = build_forms.build(BOARD, LANGUAGES)
    assert again == reader.data
    for page in reader.pages():
        ordinals = [reader.control(o)["ordinal"] for o in page["controls"] if o]
        assert len(ordinals) == len(set(ordinals)), page["form_id"]


def test_variable_records_take_the_varstore_of_the_forms():
    variables = [blob.Variable("Setup", STORE, 7, size=10), blob.Variable("Other", STORE, 3, flags=blob.VF_CACHE_ONLY)]
    fs_children = [ifr.varstore(2, STORE, "Other", 16), ifr.varstore_efi(3, "11111111-2222-3333-4444-555555555555",
                                                                          "New", 4),
                   ifr.form(1, 4, [ifr.checkbox(5, 0, 0x20, 2, 7), ifr.checkbox(5, 0, 0x21, 3, 0),
                                   ifr.checkbox(5, 0, 0x22, 9, 0)])]
    _, reader, _ = compile_forms(fs_children, variables)
    records = reader.variables()
    # A declared variable takes the varstore's kind, id and size, but keeps the table's cache-only protection.
    assert [(v["name"], v["flags"], v["varstore_id"], v["size"]) for v in records] == [
        ("Setup", blob.VF_EFI_VARSTORE, 1, 459), ("Other", blob.VF_CACHE_ONLY, 2, 16),
        ("New", blob.VF_EFI_VARSTORE, 3, 4)]
    controls = [reader.control(o) for o in reader.pages()[1]["controls"]]
    # An unknown varstore id falls back to variable 0.
    assert [c["variable"] for c in controls] == [1, 2, 0]
    # A record with flags remembers the VarStoreInfo of the last question that uses it.
    assert records[1]["info"] == 7 and records[2]["info"] == 0


def corrupt_length(package):
    data = bytearray(package)
    form = next(pos for pos, op, _, _ in ifr.walk(package, 4) if op == ifr.FORM)
    data[form + 1] = 0x80 | 0x7F
    return bytes(data)


@pytest.mark.parametrize("make, message", [
    (lambda: ifr.forms_package([ifr.form_set(FORM_SET, 2, 3, class_guids=["11111111-2222-3333-4444-555555555555"],
                                             children=[ifr.form(1, 2)])]), "which setup does not show"),
    (lambda: ifr.forms_package([ifr.form(1, 2)]), "outside a form set"),
    (lambda: ifr.forms_package([ifr.form_set(FORM_SET, 2, 3, children=[ifr.form(1, 2)])])[:-2], "header says"),
    (lambda: corrupt_length(ifr.forms_package([ifr.form_set(FORM_SET, 2, 3, children=[ifr.form(1, 2)])])),
     "bad length"),
])
def test_faulty_packages_are_refused(make, message):
    with pytest.raises((blob.BlobError, ifr.IfrError), match=message):
        blob.BlobBuilder(ENGINE, []).add_form_set(make())


def write_description(tmp_path, form_set):
    """A description of one form set beside copies of the board's strings and variable table."""
    import shutil

    source = os.path.join(REPOSITORY, "resources", "forms")
    shutil.copytree(os.path.join(source, "strings"), tmp_path / "strings")
    shutil.copy(os.path.join(source, "engine_variables.forms"), tmp_path / "engine_variables.forms")
    top = {"engine_form_set": ENGINE, "package_list_guid": ENGINE, "strings": "strings",
           "variables": "engine_variables.forms", "form_sets": [form_set]}
    (tmp_path / "test.forms").write_text(repr(top))
    return str(tmp_path / "test.forms")


SETUP_STORE = {"kind": "efi", "id": 1, "name": "Setup", "guid": STORE, "size": 459}


@pytest.mark.parametrize("items, message", [
    ([{"op": "checkbox", "id": 1, "store": "Setup", "offset": 0, "prompt": "STR_NO_SUCH", "help": 0}],
     "STR_NO_SUCH is not in the string table"),
    ([{"op": "checkbox", "id": 1, "store": "Nowhere", "offset": 0, "prompt": 2, "help": 0}], "unknown store"),
    ([{"op": "checkbox", "id": 1, "store": "Setup", "prompt": 2, "help": 0},
      {"op": "checkbox", "id": 1, "store": "Setup", "prompt": 2, "help": 0}], "question id 1 is used twice"),
    ([{"op": "ref", "id": 1, "form": 99, "prompt": 2}], "form 99 is not in this form set"),
    ([{"op": "suppress_if", "expr": ["eq_what", 1], "items": []}], "unknown expression"),
    ([{"op": "slider", "id": 1, "store": "Setup", "prompt": 2}], "unknown item"),
    ([{"op": "one_of", "id": 1, "store": "Setup", "prompt": 2}], "lacks the field 'options'"),
])
def test_faulty_descriptions_name_their_fault(tmp_path, capsys, items, message):
    path = write_description(tmp_path, {"guid": FORM_SET, "title": 2, "varstores": [SETUP_STORE],
                                        "forms": [{"id": 1, "title": 2, "items": items}]})
    out = tmp_path / "blob.bin"
    assert build_forms.main(["--description", path, "--languages", "en-US", "--blob", str(out)]) == 1
    assert message in capsys.readouterr().err
    assert not out.exists()


def test_a_description_gives_the_opcodes_it_names(tmp_path):
    path = write_description(tmp_path, {"guid": FORM_SET, "title": "STR_FORMSET_TITLE", "varstores": [SETUP_STORE],
                                        "forms": [{"id": 1, "title": 2, "items": [
                                            {"op": "gray_out_if", "expr": ["and", ["eq", 5, 1], ["not", ["true"]]],
                                             "items": [{"op": "numeric", "id": 5, "store": "Setup", "offset": 9,
                                                        "prompt": 2, "min": 1, "max": 9, "default": 3,
                                                        "refresh": 2}]}]}]})
    package, _, data, _ = build_forms.build(path, ["en-US"])
    ops = [op for _, op, _, _ in ifr.walk(package, 4)]
    assert ops == [ifr.FORM_SET, ifr.VARSTORE_EFI, ifr.FORM, ifr.GRAY_OUT_IF, ifr.EQ_ID_VAL, ifr.TRUE, ifr.NOT,
                   ifr.AND, ifr.NUMERIC, ifr.DEFAULT, ifr.REFRESH, ifr.END, ifr.END, ifr.END, ifr.END]
    numeric = BlobReader(data).control(BlobReader(data).pages()[1]["controls"][0])
    assert (numeric["standard"], (numeric["flags"] >> 8) & 0xFF) == (b"\x03", 10)


def test_a_fixture_header_carries_the_bytes_to_cpp(tmp_path):
    import shutil
    import subprocess

    from forms import fixture

    package, reader, _ = compile_forms([ifr.form(1, 4, [ifr.checkbox(5, 0, 0x20, 1, 0)])])
    header = tmp_path / "fixtures" / "small_forms.h"
    fixture.write_header(str(header), "kova::test::small_forms", {"kPackage": package, "kBlob": reader.data})
    check = tmp_path / "check.cpp"
    check.write_text(
        '#include "fixtures/small_forms.h"\n'
        f"static_assert(kova::test::small_forms::kPackageSize == {len(package)});\n"
        f"static_assert(kova::test::small_forms::kPackage[3] == 0x02);\n"
        f"static_assert(kova::test::small_forms::kBlob[40] == {reader.data[40]});\n")
    subprocess.run([shutil.which("c++"), "-std=c++20", "-fsyntax-only", "-I", str(tmp_path), str(check)], check=True)


GUID_BYTES = bytes.fromhex("4a10597b0dc0584187fff04d6396a915")


@pytest.mark.parametrize("op, expected", [
    (ifr.form(0x2714, 5), "01 86 14 27 05 00 29 02"),
    (ifr.subtitle(7), "02 07 07 00 00 00 00"),
    (ifr.text(1, 2, 3), "03 08 01 00 02 00 03 00"),
    (ifr.checkbox(1, 2, 3, 4, 5, ifr.QF_CALLBACK, ifr.CHECKBOX_DEFAULT), "06 0e 01 00 02 00 03 00 04 00 05 00 04 01"),
    (ifr.one_of(1, 2, 3, 4, 5, [ifr.one_of_option(6, 7, ifr.OPTION_DEFAULT)]),
     "05 91 01 00 02 00 03 00 04 00 05 00 00 00 00 00 00  09 07 06 00 10 00 07  29 02"),
    (ifr.numeric(1, 2, 3, 4, 5, 1, 100, 1, width=2, display=ifr.DISPLAY_UINT_HEX),
     "07 14 01 00 02 00 03 00 04 00 05 00 00 21 01 00 64 00 01 00"),
    (ifr.password(1, 2, 3, 4, 40, 3, 20), "08 11 01 00 02 00 03 00 04 00 28 00 00 03 00 14 00"),
    (ifr.string(1, 2, 3, 4, 5, 0, 32), "1c 10 01 00 02 00 03 00 04 00 05 00 00 00 20 00"),
    (ifr.ordered_list(1, 2, 3, 4, 5, 8, [ifr.one_of_option(6, 1)]),
     "23 8f 01 00 02 00 03 00 04 00 05 00 00 08 00  09 07 06 00 00 00 01  29 02"),
    (ifr.date(1, 2, 3, 0, 0, date_flags=ifr.STORAGE_TIME), "1a 0e 01 00 02 00 03 00 00 00 00 00 00 10"),
    (ifr.time(1, 2, 3, 4, 5), "1b 0e 01 00 02 00 03 00 04 00 05 00 00 00"),
    (ifr.ref(1, 2, 3, 0x2714), "0f 0f 01 00 02 00 03 00 00 00 00 00 00 14 27"),
    (ifr.ref(1, 2, 3, 0x2714, target_question=9), "0f 11 01 00 02 00 03 00 00 00 00 00 00 14 27 09 00"),
    (ifr.action(1, 2, 3, 4), "0c 0f 01 00 02 00 03 00 00 00 00 00 04 04 00"),
    (ifr.reset_button(1, 2), "0d 88 01 00 02 00 00 00 29 02"),
    (ifr.varstore_efi(1, FORM_SET, "Setup", 459), "26 20 01 00" + GUID_BYTES.hex() + "07 00 00 00 cb 01" +
     b"Setup\0".hex()),
    (ifr.varstore(2, FORM_SET, "A", 16), "24 18" + GUID_BYTES.hex() + "02 00 10 00 41 00"),
    (ifr.varstore_name_value(3, FORM_SET), "25 14 03 00" + GUID_BYTES.hex()),
    (ifr.defaultstore(4, 0), "5c 06 04 00 00 00"),
    (ifr.default(7, ifr.TYPE_NUM_16), "5b 07 00 00 01 07 00"),
    (ifr.suppress_if(ifr.and_(ifr.eq_id_val(5, 1), ifr.not_(ifr.eq_id_id(5, 6))), [ifr.text(1)]),
     "0a 82 12 06 05 00 01 00 13 06 05 00 06 00 17 02 15 02 03 08 01 00 00 00 00 00 29 02"),
    (ifr.inconsistent_if(9, ifr.eq_id_val_list(5, [1, 2])), "11 84 09 00 14 0a 05 00 02 00 01 00 02 00 29 02"),
    (ifr.rule(1, ifr.binary(ifr.ADD, ifr.question_ref1(5), ifr.constant(300))),
     "18 83 01 40 04 05 00 43 04 2c 01 3a 02 29 02"),
    (ifr.class_op(1), "5f 15 35170b0fa0879341b266538c38af48ce 03 01 00"),
    (ifr.refresh(10), "1d 03 0a"),
    (ifr.form_set(FORM_SET, 2, 3, children=[]),
     "0e a7" + GUID_BYTES.hex() + "02 00 03 00 01 71990393458504 4bb45e32eb8326040e 29 02"),
])
def test_opcodes_have_the_firmware_layout(op, expected):
    assert op.encode().hex() == expected.replace(" ", "")


def test_special_questions_of_the_board_resolve_to_their_kinds(board):
    """Follows each question's condition as the engine does: SUPPRESS_IF, EQ_ID_VAL, the tested question's variable,
    and that variable's GUID in the special-variable list."""
    package, _, reader, _ = board
    variables = reader.variables()
    kinds = {c["guid"]: c["kind"] for c in reader.conditions()}
    controls = [reader.control(o) for page in reader.pages()[1:] for o in page["controls"]]
    variable_of = {c["question_id"]: c["variable"] for c in controls if c["question_id"]}
    special = {}
    for c in controls:
        if not c["condition"] or not c["question"]:
            continue
        condition = c["question"] + c["condition"]
        if package[condition] != ifr.SUPPRESS_IF or package[condition + 2] != ifr.EQ_ID_VAL:
            continue
        tested, value = u16(package, condition + 4), u16(package, condition + 6)
        kind = kinds.get(variables[variable_of[tested]]["guid"])
        if kind is not None:
            special[c["question_id"]] = (kind, value)
    exit_codes = [0x01, 0x02, 0x09, 0x0A, 0x03, 0x04, 0x05, 0x06, 0x07, 0x27]
    lists = {0x2420: 1, 0x2430: 1, 0x2004: 5, 0x3601: 3, 0x3409: 7, 0x3430: 7, 0x2160: 8, 0x2117: 14, 0x2170: 16,
             0x2171: 17, 0x3408: 18}
    # The shell entry launches a file rather than standing for a list; its entry is not 0, the value that its store
    # starts with, or its row would never show.
    entries = {0x3602: (0, 1)}
    assert special == {**{q: (kind, 0xFFFF) for q, kind in lists.items()}, **entries,
                       **{0x2520 + code: (2, code) for code in exit_codes}}
    # The dynamic boot-order row edits BootOrder; the language row the platform language.
    assert variables[variable_of[0x2420]]["name"] == "BootOrder"
    assert variables[variable_of[0x2004]]["name"] == "PlatformLang"


def test_user_access_settings_reach_the_flags(board):
    _, _, reader, _ = board
    flags = {c["question_id"]: c["flags"] for page in reader.pages()[1:]
             for c in (reader.control(o) for o in page["controls"]) if c["question_id"]}
    access = {qid: (f >> 1) & 3 for qid, f in flags.items()}
    assert access[0x2101] == blob.ACCESS_GRAYED and access[0x2301] == blob.ACCESS_SUPPRESSED
    assert access[0x2302] == 0 and access[0x2001] == 0


def test_every_question_that_the_board_shows_has_a_prompt_and_a_help_text(board):
    """The help line shows a question's help when it takes the focus; the hidden form and the list entries (whose
    texts the engine gives them) are the only questions without."""
    from strings import build_strings, uni
    _, resolved, _, _ = build_strings.load(os.path.join(REPOSITORY, "resources", "forms", "strings"), LANGUAGES)
    english = next(language for language in resolved if language.code == uni.REFERENCE_LANGUAGE).strings
    package, _, reader, _ = board
    checked = 0
    for page in reader.pages()[1:]:
        if page["form_id"] == 10005:
            continue
        for control in (reader.control(o) for o in page["controls"]):
            if not control["question_id"] or package[control["question"]] not in (
                    ifr.ONE_OF, ifr.CHECKBOX, ifr.NUMERIC, ifr.PASSWORD, ifr.STRING, ifr.ORDERED_LIST, ifr.DATE,
                    ifr.TIME, ifr.ACTION):
                continue
            prompt, help_id = u16(package, control["question"] + 2), u16(package, control["question"] + 4)
            assert english.get(prompt), (page["form_id"], control["question_id"])
            assert english.get(help_id), (page["form_id"], control["question_id"])
            checked += 1
    assert checked > 140
