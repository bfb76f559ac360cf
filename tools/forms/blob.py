"""The setup data blob: the engine's page, control and variable tables, built from forms packages.

The pages and controls are found the way the engine's form-package parser finds them when it reads a package at run
time (form map, conditions, defaults, refresh values), so that the blob's tables equal what a parse of the same
package would give. What differs is only what cannot be known at build time: HII handles are 0, a question is stored
as its offset in its forms package (the package header included), and its first condition as an offset from the
question (from the package when the record has no question; 0 when there is none).

Layout (little-endian; offsets count from the blob's start, which is the byte after the section's GUID):

    0-19   reserved            20-35  GUID of the engine's own form set   36-39  reserved
    40 ScreenTextIds   44 PageList   48 ControlBlob   52 VariableList
    56 StaticPackageSizes   60 ConditionGuidList (also the end of StaticPackageSizes)   64 FormSetGuidList
"""

import struct
import uuid
from dataclasses import dataclass, field

from . import ifr

SECTION_GUID = "FE612B72-203C-47B1-8560-A66D946EB371"
DRIVER_HEALTH_CLASS_GUID = "F22FC20C-8CF4-45EB-8E06-AD4E50B95DD3"
CHECKBOX_SWITCH_GUID = "7FDE1BF0-D936-4E50-AEF6-56A16D461CB6"
STANDARD_FORM_METHOD_GUID = "3BD2F4EC-E524-46E4-A9D8-510117425562"

HEADER_SIZE = 68
PAGE_RECORD_SIZE = 32  # the fixed part; 4 bytes follow for each control
CONTROL_HEADER_SIZE = 64
VARIABLE_RECORD_SIZE = 128
FORM_SET_ENTRY_SIZE = 20
CONDITION_RECORD_SIZE = 152
CONDITION_PATH_CHARACTERS = 64
VARIABLE_NAME_CHARACTERS = 40
SCREEN_TEXT_IDS_SIZE = 12
ROOT_REF_FIRST_SLOT = 27
ROOT_REF_SLOT_SIZE = 15
NO_PAGE = 0xFFFF
MAX_VARIABLES = 299
MAX_CONTROLS = 0xFFFD

# Control types.
CT_NONE = 0
CT_SUBMENU = 1
CT_TEXT = 3
CT_DATE = 4
CT_TIME = 5
CT_SELECTION = 6
CT_SUBTITLE = 8
CT_INCONSISTENT_IF = 9
CT_CHECKBOX = 10
CT_NUMERIC = 11
CT_PASSWORD = 13
CT_ORDERED_LIST = 15
CT_STRING = 19
CT_NO_SUBMIT_IF = 22
CT_ACTION = 27
CT_RESET_BUTTON = 28
CT_RULE = 29
CT_SWITCH = 31

# ControlRecord flags.
CF_PRESENT = 0x01
CF_RESET_REQUIRED = 0x08
CF_READ_ONLY = 0x10
CF_INTERACTIVE = 0x20
CF_EXPRESSION_DEFAULT = 0x40
CF_REFRESH_GROUP = 0x10000
CF_MAPPED = 0x20000

# The static access setting of a question, in bits 1-2 of its ControlRecord flags.
ACCESS_NORMAL = 1
ACCESS_GRAYED = 2
ACCESS_SUPPRESSED = 3

# PageRecord flags.
PF_NOT_A_TAB = 0x01
PF_MODAL = 0x10
PF_DRIVER_PAGE = 0x20
PF_FORM_MAP = 0x40

# VariableRecord flags.
VF_NEVER_WRITTEN = 0x02
VF_CACHE_ONLY = 0x04
VF_EFI_VARSTORE = 0x1000
VF_NAME_VALUE = 0x2000

RESET_REQUEST_VARSTORE_ID = 0xF017
STANDARD_DEFAULT_ID = 0x0000
MANUFACTURING_DEFAULT_ID = 0x0020
SCREEN_TITLE_ID = 3
SCREEN_VERSION_ID = 4

_CONDITIONS = (ifr.SUPPRESS_IF, ifr.GRAY_OUT_IF, ifr.DISABLE_IF, ifr.NO_SUBMIT_IF, ifr.INCONSISTENT_IF)
_FORM_SET_CONDITIONS = (ifr.SUPPRESS_IF, ifr.GRAY_OUT_IF, ifr.DISABLE_IF)
_STATEMENT_TYPES = {
    ifr.SUBTITLE: CT_SUBTITLE, ifr.TEXT: CT_TEXT, ifr.ONE_OF: CT_SELECTION, ifr.CHECKBOX: CT_SELECTION,
    ifr.NUMERIC: CT_NUMERIC, ifr.PASSWORD: CT_PASSWORD, ifr.ACTION: CT_ACTION, ifr.RESET_BUTTON: CT_RESET_BUTTON,
    ifr.REF: CT_SUBMENU, ifr.DATE: CT_DATE, ifr.TIME: CT_TIME, ifr.STRING: CT_STRING,
    ifr.ORDERED_LIST: CT_ORDERED_LIST,
}
# Opcodes that carry a question id at byte 6 and their prompt and help at bytes 2 and 4.
_QUESTION_OPCODES = (ifr.ONE_OF, ifr.CHECKBOX, ifr.NUMERIC, ifr.PASSWORD, ifr.ACTION, ifr.RESET_BUTTON, ifr.REF,
                     ifr.DATE, ifr.TIME, ifr.STRING, ifr.ORDERED_LIST)


class BlobError(Exception):
    pass


def u16(data, pos):
    return struct.unpack_from("<H", data, pos)[0]


@dataclass
class Variable:
    """One VariableRecord."""

    name: str
    guid: str
    attributes: int = 0
    varstore_id: int = 0
    flags: int = 0
    size: int = 0
    varstore_info: int = 0

    def encode(self):
        name = self.name.encode("utf-16-le")
        if len(self.name) >= VARIABLE_NAME_CHARACTERS:
            raise BlobError(f"variable name {self.name!r} is longer than {VARIABLE_NAME_CHARACTERS - 1} characters")
        record = bytearray(VARIABLE_RECORD_SIZE)
        record[0:16] = ifr.guid_bytes(self.guid)
        record[16 : 16 + len(name)] = name
        struct.pack_into("<IIIHH", record, 96, self.attributes, self.varstore_id, self.flags, self.varstore_info, 0)
        struct.pack_into("<QH", record, 112, 0, self.size)
        return bytes(record)


@dataclass
class ConditionEntry:
    """A special-variable entry: questions whose condition tests a question of this variable GUID."""

    guid: str
    kind: int
    flags: int = 0x01
    paths: str = ""

    def encode(self):
        if len(self.paths) >= CONDITION_PATH_CHARACTERS:
            raise BlobError(f"path list {self.paths!r} is longer than {CONDITION_PATH_CHARACTERS - 1} characters")
        record = bytearray(CONDITION_RECORD_SIZE)
        record[0:16] = ifr.guid_bytes(self.guid)
        paths = self.paths.encode("utf-16-le")
        record[16 : 16 + len(paths)] = paths
        struct.pack_into("<II", record, 144, self.flags, self.kind)
        return bytes(record)


@dataclass
class Control:
    """One ControlRecord: the 64-byte header and its default blocks."""

    variable: int = 0
    question_id: int = 0
    device_path: int = 0
    default_count: int = 0
    target_question: int = 0
    control_type: int = 0
    page: int = 0
    destination: int = NO_PAGE
    flags: int = CF_PRESENT
    help: int = 0
    # The ordinal is the position of the record's opcode in its form's opcode stream (the FORM itself is 0): unique
    # in the form and the same in every build of it, so favourites can store it. Expanded copies of a dynamic
    # question keep its list key and number themselves with the instance word (0 here).
    list_key: int = 0
    ordinal: int = 0
    instance: int = 0
    question: int = 0  # offset of the opcode in its package; 0 for none
    condition: int = 0  # offset of the first enclosing condition from the question (from the package without one)
    default_size: int = 0
    prompt: int = 0
    manufacturing: bytes = b""
    standard: bytes = b""
    default_list: list = field(default_factory=list)  # (default id, value bytes)

    def size(self):
        return CONTROL_HEADER_SIZE + 2 * self.default_size + len(self.default_list) * (self.default_size + 2)

    def encode(self):
        record = bytearray(self.size())
        struct.pack_into("<QIHHBBHHHHHI", record, 0, 0, self.variable, self.question_id, self.device_path,
                         self.default_count, 0, self.target_question, self.control_type & 0xFFF, self.page,
                         self.destination, 0, self.flags)
        struct.pack_into("<HHHH", record, 32, self.help, self.list_key, self.ordinal, self.instance)
        struct.pack_into("<qqHHHH", record, 40, self.question, self.condition, self.default_size, self.default_size,
                         self.prompt, 0)
        size = self.default_size
        pos = CONTROL_HEADER_SIZE
        record[pos : pos + size] = _fit(self.manufacturing, size)
        record[pos + size : pos + 2 * size] = _fit(self.standard, size)
        pos += 2 * size
        # Every entry that the count announces is written, at the default size, whatever the value's type.
        for default_id, value in self.default_list:
            struct.pack_into("<H", record, pos, default_id)
            record[pos + 2 : pos + 2 + size] = _fit(value, size)
            pos += 2 + size
        return bytes(record)


def _fit(data, size):
    return bytes(data[:size]).ljust(size, b"\0")


@dataclass
class Page:
    """One PageRecord and its controls."""

    form_set: int = 0
    form_id: int = 0
    title_bar: int = 0
    title: int = 0
    page: int = 0
    parent: int = 0
    flags: int = 0
    controls: list = field(default_factory=list)  # Control, or None for a spacer


@dataclass
class FormSetInput:
    """A forms package that the blob describes."""

    package: bytes
    # Resolves a string id of the package's own strings; only name/value varstores need it.
    string_text: object = None
    # Question id -> what a user who gave only the first (user) password may do with it: ACCESS_NORMAL,
    # ACCESS_GRAYED or ACCESS_SUPPRESSED. The setup data alone carries this (ControlRecord flags bits 1-2).
    access: dict = field(default_factory=dict)


@dataclass
class Blob:
    engine_form_set_guid: str
    pages: list
    variables: list
    form_sets: list  # (GUID, class, subclass)
    package_sizes: list
    conditions: list
    screen_text_ids: tuple = (SCREEN_TITLE_ID, SCREEN_VERSION_ID)


class _FormSetCompiler:
    """Walks one forms package as the engine's parser does and appends its pages, controls and variables."""

    def __init__(self, builder, source):
        self.b = builder
        self.data = source.package
        self.string_text = source.string_text
        self.access = source.access
        self.varstore_map = {}  # varstore id -> variable index
        self.form_map = []  # [form id, parent page, page]
        self.form_set_guid = None
        self.form_class = 0
        self.form_subclass = 0

    # The package's top level.

    def compile(self):
        data = self.data
        if len(data) < 4 or data[3] != ifr.PACKAGE_TYPE_FORMS:
            raise BlobError("not a forms package")
        length = struct.unpack_from("<I", data, 0)[0] & 0xFFFFFF
        if length != len(data):
            raise BlobError(f"the package header says {length} bytes, the package has {len(data)}")
        ops = list(ifr.walk(data, 4))
        stack = []
        form_set_condition = None
        i = 0
        while i < len(ops):
            pos, opcode, length, scope = ops[i]
            if opcode == ifr.FORM_SET:
                self._begin_form_set(pos, length)
                stack.append(opcode)
            elif opcode in _FORM_SET_CONDITIONS and stack == [ifr.FORM_SET]:
                if form_set_condition is None:
                    form_set_condition = pos
                stack.append(opcode)
            elif opcode in (ifr.VARSTORE, ifr.VARSTORE_NAME_VALUE, ifr.VARSTORE_EFI):
                self._varstore(pos, opcode)
            elif opcode == ifr.GUID and length >= 21:
                # Read by the extended opcode alone, as the engine reads it.
                if data[pos + 18] == ifr.EXTENSION_CLASS:
                    self.form_class = u16(data, pos + 19)
                elif data[pos + 18] == ifr.EXTENSION_SUBCLASS:
                    self.form_subclass = u16(data, pos + 19)
            elif opcode in (ifr.FORM, ifr.FORM_MAP):
                if self.form_set_guid is None:
                    raise BlobError(f"a form at {pos} lies outside a form set")
                i = self._form(ops, i, form_set_condition)
                continue
            elif opcode == ifr.END:
                if not stack:
                    raise BlobError(f"an END at {pos} closes no scope")
                closed = stack.pop()
                if closed in _FORM_SET_CONDITIONS and stack == [ifr.FORM_SET]:
                    form_set_condition = None
                if closed == ifr.FORM_SET:
                    self.form_set_guid = None
            elif scope:
                stack.append(opcode)
            i += 1
        if stack:
            raise BlobError("the package ends inside a scope")

    def _begin_form_set(self, pos, length):
        data = self.data
        if length < 39:
            raise BlobError(f"the FORM_SET at {pos} names no class GUID")
        self.form_set_guid = _guid_text(data[pos + 2 : pos + 18])
        class_guid = _guid_text(data[pos + 23 : pos + 39])
        if class_guid not in (ifr.SETUP_CLASS_GUID, DRIVER_HEALTH_CLASS_GUID):
            raise BlobError(f"form set {self.form_set_guid} is of class {class_guid}, which setup does not show")
        self.form_class = 0
        self.form_subclass = 0
        self.varstore_map = {}
        # The run-time parser also appends a "Setup" record under the form set's GUID when the form set declares
        # none; no question of the package can name that record, so the static list leaves it out and keeps the
        # engine's fixed positions as the only variables of a board that declares its own.
        self._build_form_map(pos)

    def _varstore(self, pos, opcode):
        data = self.data
        if opcode == ifr.VARSTORE:
            guid = _guid_text(data[pos + 2 : pos + 18])
            varstore_id, size = struct.unpack_from("<HH", data, pos + 18)
            name, flags = _ascii_name(data, pos + 22, pos + (data[pos + 1] & 0x7F)), 0
            attributes = 0
        elif opcode == ifr.VARSTORE_EFI:
            varstore_id = u16(data, pos + 2)
            guid = _guid_text(data[pos + 4 : pos + 20])
            attributes, size = struct.unpack_from("<IH", data, pos + 20)
            name, flags = _ascii_name(data, pos + 26, pos + (data[pos + 1] & 0x7F)), VF_EFI_VARSTORE
        else:
            varstore_id = u16(data, pos + 2)
            guid = _guid_text(data[pos + 4 : pos + 20])
            name, flags, size, attributes = "", VF_NAME_VALUE, 0, 0
        name = name[: VARIABLE_NAME_CHARACTERS - 1]
        index = None
        for i, record in enumerate(self.b.variables):
            if record.guid != guid:
                continue
            if flags == VF_NAME_VALUE or record.name == name:
                # Every record in the blob has the handle of this package list (0), so a name match takes it.
                index = i
                break
        if index is None:
            index = self.b.add_variable(Variable(name, guid, attributes=attributes, varstore_id=varstore_id,
                                                 flags=flags, size=size))
        else:
            record = self.b.variables[index]
            # The engine's table marks the variables that setup must never write or that have no store; a form
            # that declares one of them names its kind but does not lift that protection.
            record.flags = flags | (record.flags & (VF_NEVER_WRITTEN | VF_CACHE_ONLY))
            record.varstore_id = varstore_id
            if flags == VF_NAME_VALUE:
                record.name = ""
            else:
                record.size = size
        self.varstore_map.setdefault(varstore_id, index)

    # Form map: page ids and parents.

    def _build_form_map(self, form_set_pos):
        data = self.data
        end = _scope_end(data, form_set_pos)
        counter = self.b.page_count()
        rows = {}
        order = []
        first_form = None
        current_page = None
        for pos, opcode, length, _ in ifr.walk(data, form_set_pos, end):
            if opcode in (ifr.FORM, ifr.FORM_MAP):
                form_id = u16(data, pos + 2)
                if form_id in rows:
                    rows[form_id][2] = counter
                else:
                    rows[form_id] = [form_id, 0, counter]
                    order.append(form_id)
                if first_form is None:
                    first_form = form_id
                current_page = counter
                counter += 1
            elif opcode == ifr.REF and length >= 15 and current_page is not None:
                target = u16(data, pos + 13)
                if target == 0:
                    continue
                referring = next(r for r in rows.values() if r[2] == current_page)[0]
                if target in (first_form, referring):
                    continue
                if target in rows:
                    rows[target][1] = current_page
                else:
                    rows[target] = [target, current_page, 0]
                    order.append(target)
        first_page = rows[first_form][2] if first_form is not None else None
        pages = {row[2] for row in rows.values() if row[2]}
        by_page = {row[2]: row for row in rows.values()}
        for row in rows.values():
            if not row[1]:
                continue
            seen = {row[2]}
            parent = row[1]
            while parent != first_page and parent in pages:
                if parent in seen:
                    row[1] = first_page
                    break
                seen.add(parent)
                parent = by_page[parent][1]
        self.form_map = [rows[form_id] for form_id in order]

    def _form_map_page(self, form_id):
        for row in self.form_map:
            if row[0] == form_id:
                return row[2]
        return 0

    def _form_map_parent(self, page_id):
        for row in self.form_map:
            if row[2] == page_id:
                return row[1]
        return 0

    # One form.

    def _form(self, ops, i, form_set_condition):
        data = self.data
        pos, opcode, length, _ = ops[i]
        page = Page(form_id=u16(data, pos + 2), page=self.b.page_count())
        page.form_set = self.b.form_set_index(self.form_set_guid, self.form_class, self.form_subclass)
        page.parent = self._form_map_parent(page.page)
        standard = []
        if opcode == ifr.FORM:
            page.title = u16(data, pos + 4)
        else:
            if length < 22:
                raise BlobError(f"the FORM_MAP at {pos} is shorter than 22 bytes")
            methods = [(u16(data, p), _guid_text(data[p + 2 : p + 18])) for p in range(pos + 4, pos + length - 17, 18)]
            standard = [title for title, guid in methods if guid == STANDARD_FORM_METHOD_GUID]
            page.title = standard[0] if standard else methods[0][0]
            page.flags |= PF_FORM_MAP
        walker = _FormWalker(self, page, form_set_condition)
        walker.standard_map = opcode == ifr.FORM_MAP and bool(standard)
        i = walker.walk(ops, i)
        if len(page.controls) > MAX_CONTROLS:
            raise BlobError(f"form {page.form_id} has more than {MAX_CONTROLS} controls")
        self.b.pages.append(page)
        return i

    def variable_for_question(self, varstore_id, pos):
        index = self.varstore_map.get(varstore_id)
        if index is None:
            return 0
        record = self.b.variables[index]
        if not record.flags & VF_NAME_VALUE:
            return index
        name = self.string_text(u16(self.data, pos + 10)) if self.string_text else None
        if not name:
            return index
        width = _storage_width(self.data, pos)
        if not record.name:
            record.name = name[: VARIABLE_NAME_CHARACTERS - 1]
            record.size = width
            return index
        copy = Variable(name[: VARIABLE_NAME_CHARACTERS - 1], record.guid, record.attributes, record.varstore_id,
                        record.flags, width)
        return self.b.add_variable(copy)


class _FormWalker:
    """The opcode walk of one form: a control for each statement, conditions, defaults and check records."""

    def __init__(self, compiler, page, form_set_condition):
        self.c = compiler
        self.data = compiler.data
        self.page = page
        self.form_set_condition = form_set_condition
        self.condition = None
        self.depth = 0
        self.locked = False
        self.form_start = None
        self.standard_map = False

    def walk(self, ops, i):
        data = self.data
        self.form_start = i
        stack = []
        while i < len(ops):
            pos, opcode, length, scope = ops[i]
            ordinal = i - self.form_start
            if i == self.form_start:
                stack.append(opcode)
                i += 1
                continue
            if opcode == ifr.END:
                if not stack:
                    raise BlobError(f"an END at {pos} closes no scope")
                closed = stack.pop()
                if closed in _CONDITIONS:
                    self.depth -= 1
                    if self.depth == 0:
                        self.condition = None
                i += 1
                if closed in (ifr.FORM, ifr.FORM_MAP) and not stack:
                    return i
                continue
            if opcode in _CONDITIONS:
                self._open_condition(pos)
                if opcode in (ifr.NO_SUBMIT_IF, ifr.INCONSISTENT_IF):
                    kind = CT_NO_SUBMIT_IF if opcode == ifr.NO_SUBMIT_IF else CT_INCONSISTENT_IF
                    self._append(self._check_record(pos, kind, ordinal, self._current_condition()))
                    stack.append(opcode)
                    i = self._skip_scope(ops, i)
                    continue
                stack.append(opcode)
                i += 1
                continue
            if opcode in (ifr.VARSTORE, ifr.VARSTORE_NAME_VALUE, ifr.VARSTORE_EFI):
                self.c._varstore(pos, opcode)
            elif opcode == ifr.MODAL_TAG:
                self.page.flags |= PF_MODAL
                self._append(self._plain_record(pos, CT_NONE, ordinal))
            elif opcode == ifr.LOCKED:
                self._append(self._plain_record(pos, CT_NONE, ordinal))
                self.locked = True
            elif opcode == ifr.RULE:
                # The rule's expression stands as the condition of the records that follow, until a condition
                # opens or closes.
                self.condition = pos + 3
                record = self._plain_record(pos, CT_RULE, ordinal)
                record.question_id = data[pos + 2]
                self._append(record)
                if scope:
                    stack.append(opcode)
                    i = self._skip_scope(ops, i)
                    continue
            elif opcode in _STATEMENT_TYPES:
                i = self._statement(ops, i, stack)
                continue
            if scope:
                stack.append(opcode)
            i += 1
        raise BlobError("a form is not closed")

    def _open_condition(self, pos):
        if self.depth == 0:
            self.condition = self.form_set_condition if self.form_set_condition is not None else pos
        self.depth += 1

    def _current_condition(self):
        return self.form_set_condition if self.form_set_condition is not None else self.condition

    def _append(self, record):
        self.page.controls.append(record)

    def _plain_record(self, pos, control_type, ordinal):
        record = Control(control_type=control_type, page=self.page.page, question=pos, ordinal=ordinal,
                         list_key=ordinal)
        condition = self._current_condition()
        record.condition = condition - pos if condition is not None else 0
        if self.locked:
            record.flags |= CF_READ_ONLY
        return record

    def _check_record(self, pos, control_type, ordinal, condition):
        record = Control(control_type=control_type, page=self.page.page, ordinal=ordinal, list_key=ordinal)
        # Without a question the condition counts from the package's start.
        record.condition = condition if condition is not None else 0
        if self.locked:
            record.flags |= CF_READ_ONLY
        return record

    def _skip_scope(self, ops, i):
        """From a statement at ops[i], returns the index of its END (the END is walked next and pops)."""
        _, _, _, scope = ops[i]
        if not scope:
            return i + 1
        depth = 1
        j = i + 1
        while j < len(ops):
            if ops[j][1] == ifr.END:
                depth -= 1
                if depth == 0:
                    return j
            elif ops[j][3]:
                depth += 1
            j += 1
        raise BlobError(f"the scope of the opcode at {ops[i][0]} is not closed")

    def _statement(self, ops, i, stack):
        data = self.data
        pos, opcode, length, scope = ops[i]
        ordinal = i - self.form_start
        control_type = _STATEMENT_TYPES[opcode]
        record = self._plain_record(pos, control_type, ordinal)
        scope_end = _scope_index(ops, i)
        info = _QuestionScope(self, ops, i, scope_end, self._current_condition())
        if opcode == ifr.CHECKBOX:
            record.control_type = _checkbox_type(data, ops, i, scope_end)
        if opcode in _QUESTION_OPCODES:
            record.question_id = u16(data, pos + 6)
        if opcode in _QUESTION_OPCODES or opcode == ifr.TEXT:
            record.help = u16(data, pos + 4)
        if opcode in _QUESTION_OPCODES or opcode in (ifr.TEXT, ifr.SUBTITLE):
            record.prompt = u16(data, pos + 2)
        if opcode == ifr.REF:
            # A REF without a form id (its value names the target) has no destination until the engine reads it.
            record.destination = self.c._form_map_page(u16(data, pos + 13)) if length >= 15 else NO_PAGE
            if length > 16:
                record.target_question = u16(data, pos + 15)
        record.variable = info.variable
        record.flags |= self.c.access.get(record.question_id, 0) << 1 if opcode in _QUESTION_OPCODES else 0
        record.device_path = info.device_path
        record.flags |= info.flags | (info.refresh << 8)
        if self.locked:
            record.flags |= CF_READ_ONLY
        if self.standard_map and info.mapped:
            record.flags |= CF_MAPPED
        record.default_size = info.default_size
        record.manufacturing = info.manufacturing
        record.standard = info.standard
        record.default_list = info.default_list
        record.default_count = len(info.default_list)
        self._append(record)

        if opcode == ifr.SUBTITLE and scope and scope_end != i + 1:
            # A subtitle's non-empty scope holds statements of the form.
            stack.append(opcode)
            return i + 1
        nxt = self._skip_scope(ops, i)
        if scope:
            stack.append(opcode)
        if info.has_inconsistent:
            self._check_pass(ops, i, scope_end, record.question_id)
        if info.has_no_submit:
            self._check_pass(ops, i, scope_end, record.question_id)
        return nxt

    def _check_pass(self, ops, i, scope_end, question_id):
        """A record for each NO_SUBMIT_IF and INCONSISTENT_IF inside a statement's scope, carrying its question's
        id so that the check is evaluated for that question."""
        outer = None
        depth = 0
        for j in range(i + 1, scope_end):
            pos, opcode, _, scope = ops[j]
            if opcode == ifr.END:
                depth -= 1
                if depth == 0:
                    outer = None
                continue
            if opcode in _CONDITIONS:
                if outer is None:
                    outer = pos
                if opcode in (ifr.NO_SUBMIT_IF, ifr.INCONSISTENT_IF):
                    kind = CT_NO_SUBMIT_IF if opcode == ifr.NO_SUBMIT_IF else CT_INCONSISTENT_IF
                    record = self._check_record(pos, kind, j - self.form_start, outer)
                    record.question_id = question_id
                    self._append(record)
            if scope:
                depth += 1


class _QuestionScope:
    """What a statement's scope says about its control: variable, flags, defaults, refresh value."""

    def __init__(self, walker, ops, i, scope_end, condition):
        c = walker.c
        data = walker.data
        pos, opcode, length, _ = ops[i]
        self.variable = 0
        self.flags = 0
        self.refresh = 0
        self.device_path = 0
        self.default_size = 0
        self.manufacturing = bytearray(8)
        self.standard = bytearray(8)
        self.default_list = []
        self.has_inconsistent = False
        self.has_no_submit = False
        self.mapped = False
        question_flags = 0
        width = 0
        if opcode in (ifr.ONE_OF, ifr.NUMERIC, ifr.CHECKBOX, ifr.PASSWORD, ifr.STRING, ifr.ACTION, ifr.DATE,
                      ifr.TIME, ifr.ORDERED_LIST):
            self.variable = c.variable_for_question(u16(data, pos + 8), pos)
        if opcode in _QUESTION_OPCODES and opcode != ifr.RESET_BUTTON:
            question_flags = data[pos + 12]
        if opcode in (ifr.ONE_OF, ifr.NUMERIC):
            width = 1 << (data[pos + 13] & 0x0F)
        elif opcode == ifr.CHECKBOX:
            width = 1
            checkbox_flags = data[pos + 13]
            self.standard[0] = checkbox_flags & ifr.CHECKBOX_DEFAULT
            self.manufacturing[0] = (checkbox_flags & ifr.CHECKBOX_DEFAULT_MFG) >> 1
            if checkbox_flags & (ifr.CHECKBOX_DEFAULT | ifr.CHECKBOX_DEFAULT_MFG):
                self.default_size = 1
        elif opcode == ifr.ORDERED_LIST:
            width = data[pos + 13]
        elif opcode in (ifr.DATE, ifr.TIME) and data[pos + 13] & 0x30 == ifr.STORAGE_TIME:
            self.refresh = 5
        elif opcode == ifr.ACTION and condition is not None:
            if _enclosing_suppress_value(data, condition, pos) == 11:
                self.refresh = 1

        for j in range(i + 1, scope_end):
            p, op, op_length, _ = ops[j]
            if op == ifr.ONE_OF_OPTION:
                option_flags, value_type = data[p + 4], data[p + 5]
                value = _value_by_type(data, ops, j, value_type, p + 6, op_length - 6)
                if option_flags & ifr.OPTION_DEFAULT:
                    self._set_default(self.standard, value)
                if option_flags & ifr.OPTION_DEFAULT_MFG:
                    self._set_default(self.manufacturing, value)
            elif op == ifr.LOCKED:
                question_flags |= ifr.QF_READ_ONLY
            elif op == ifr.NO_SUBMIT_IF:
                self.has_no_submit = True
            elif op == ifr.INCONSISTENT_IF:
                self.has_inconsistent = True
            elif op == ifr.REFRESH:
                self.refresh = min(5 * data[p + 2], 255)
            elif op == ifr.REFRESH_ID:
                self.flags |= CF_REFRESH_GROUP
            elif op == ifr.VARSTORE_DEVICE and not self.device_path:
                self.device_path = u16(data, p + 2)
            elif op in (ifr.MAP, ifr.READ, ifr.WRITE):
                self.mapped = True
            elif op == ifr.DEFAULT:
                self._default(data, ops, j, width)
        if question_flags & ifr.QF_RESET_REQUIRED:
            self.flags |= CF_RESET_REQUIRED
        if question_flags & ifr.QF_READ_ONLY:
            self.flags |= CF_READ_ONLY
        if question_flags & ifr.QF_CALLBACK:
            self.flags |= CF_INTERACTIVE
        if self.variable and c.b.variables[self.variable].flags and opcode in _QUESTION_OPCODES:
            c.b.variables[self.variable].varstore_info = u16(data, pos + 10)
        self.manufacturing = bytes(self.manufacturing)
        self.standard = bytes(self.standard)

    def _set_default(self, buffer, value):
        """An option's default: the default size becomes the value's size."""
        if value is not None:
            self._copy_default(buffer, value)
            self.default_size = len(value)

    def _default(self, data, ops, j, width):
        p, _, op_length, scope = ops[j]
        default_id, value_type = u16(data, p + 2), data[p + 4]
        size = 22 if value_type == ifr.TYPE_REF else op_length - 5
        value = b""
        if scope and value_type > ifr.TYPE_BUFFER:
            self.flags |= CF_EXPRESSION_DEFAULT
        else:
            value = _value_by_type(data, ops, j, value_type, p + 5, size)
            if value is None:
                self.flags |= CF_EXPRESSION_DEFAULT
                value = b""
            if default_id == STANDARD_DEFAULT_ID:
                self._copy_default(self.standard, value)
            elif default_id == MANUFACTURING_DEFAULT_ID:
                self._copy_default(self.manufacturing, value)
            self.default_size = width if width else len(value)
        self.default_list.append((default_id, bytes(value)[:16]))

    @staticmethod
    def _copy_default(buffer, value):
        if len(buffer) < len(value):
            buffer.extend(bytes(len(value) - len(buffer)))
        buffer[: len(value)] = value


def _value_by_type(data, ops, j, value_type, start, available):
    """The bytes of an IFR value, or None when it must be computed (an expression)."""
    sizes = {0: 1, 1: 2, 7: 2, 2: 4, 3: 8, 4: 1, 5: 3, 6: 4}
    if value_type in sizes:
        return bytes(data[start : start + sizes[value_type]])
    if value_type in (ifr.TYPE_BUFFER, ifr.TYPE_REF):
        return bytes(data[start : start + available])
    if value_type == ifr.TYPE_OTHER:
        pos, _, _, scope = ops[j]
        if not scope or j + 2 >= len(ops):
            return None
        _, first, _, first_scope = ops[j + 1]
        if first != ifr.VALUE or not first_scope:
            return None
        p, inner, inner_length, _ = ops[j + 2]
        widths = {ifr.UINT8: 1, ifr.UINT16: 2, ifr.UINT32: 4, ifr.UINT64: 8}
        # Only a VALUE that holds one constant alone: 2 + 3 is an expression.
        alone = j + 3 < len(ops) and ops[j + 3][1] == ifr.END
        if inner in widths and alone:
            return bytes(data[p + 2 : p + 2 + widths[inner]])
        return None
    return b""


def _checkbox_type(data, ops, i, scope_end):
    switch = ifr.guid_bytes(CHECKBOX_SWITCH_GUID)
    for j in range(i + 1, scope_end):
        p, op, length, _ = ops[j]
        if op == ifr.GUID and length >= 18 and data[p + 2 : p + 18] == switch:
            return CT_SWITCH
    return CT_CHECKBOX


def _enclosing_suppress_value(data, start, target):
    """The value of the first EQ_ID_VAL inside the innermost SUPPRESS_IF around the target, or 0xFFFF."""
    if data[start] != ifr.SUPPRESS_IF:
        return 0xFFFF
    depth = 0
    last = None
    for pos, opcode, _, scope in ifr.walk(data, start, target):
        if opcode == ifr.END:
            depth -= 1
            if depth == 0:
                return 0xFFFF
            continue
        if opcode == ifr.SUPPRESS_IF:
            last = pos
        if scope:
            depth += 1
    if last is None:
        return 0xFFFF
    depth = 0
    for pos, opcode, _, scope in ifr.walk(data, last):
        if opcode == ifr.EQ_ID_VAL:
            return u16(data, pos + 4)
        if opcode == ifr.END:
            depth -= 1
            if depth == 0:
                return 0xFFFF
        elif scope:
            depth += 1
    return 0xFFFF


def _storage_width(data, pos):
    opcode = data[pos]
    if opcode in (ifr.ONE_OF, ifr.NUMERIC):
        return 1 << (data[pos + 13] & 3)
    if opcode == ifr.CHECKBOX:
        return 1
    if opcode == ifr.PASSWORD:
        return u16(data, pos + 15) * 2
    if opcode == ifr.STRING:
        return data[pos + 14] * 2
    if opcode == ifr.DATE:
        return 4
    if opcode == ifr.TIME:
        return 3
    return 0


def _scope_index(ops, i):
    """Index of the END that closes the scope opened at ops[i]; i + 1 for an opcode without a scope."""
    if not ops[i][3]:
        return i + 1
    depth = 1
    for j in range(i + 1, len(ops)):
        if ops[j][1] == ifr.END:
            depth -= 1
            if depth == 0:
                return j
        elif ops[j][3]:
            depth += 1
    raise BlobError(f"the scope at {ops[i][0]} is not closed")


def _scope_end(data, pos):
    depth = 0
    for p, opcode, length, scope in ifr.walk(data, pos):
        if opcode == ifr.END:
            depth -= 1
            if depth == 0:
                return p + length
        elif scope:
            depth += 1
    raise BlobError(f"the scope at {pos} is not closed")


def _guid_text(raw):
    return str(uuid.UUID(bytes_le=bytes(raw))).upper()


def _ascii_name(data, pos, opcode_end):
    """The NUL-terminated ASCII name of a varstore opcode, which must end inside the opcode."""
    end = data.find(0, pos, opcode_end)
    if end < 0:
        raise BlobError(f"the varstore name at {pos} does not end inside its opcode")
    try:
        return data[pos:end].decode("ascii")
    except UnicodeDecodeError:
        raise BlobError(f"the varstore name at {pos} is not ASCII") from None


class BlobBuilder:
    """Collects the tables of a blob: the engine's variables first, then the pages of each forms package."""

    def __init__(self, engine_form_set_guid, variables, conditions=()):
        self.engine_form_set_guid = engine_form_set_guid
        self.variables = [Variable(**vars(v)) if isinstance(v, Variable) else v for v in variables]
        self.conditions = list(conditions)
        self.form_sets = [(engine_form_set_guid.upper(), 0, 0)]
        self.pages = [Page(form_set=0)]  # page 0: the root that lists the top-level pages
        self.package_sizes = []

    def page_count(self):
        return len(self.pages)

    def form_set_index(self, guid, form_class, subclass):
        key = (guid.upper(), form_class, subclass)
        if key not in self.form_sets:
            self.form_sets.append(key)
        return self.form_sets.index(key)

    def add_variable(self, variable):
        self.variables.append(variable)
        return len(self.variables) - 1

    def add_form_set(self, source):
        """Adds the pages of one forms package (FormSetInput, or the package's bytes)."""
        if isinstance(source, (bytes, bytearray)):
            source = FormSetInput(bytes(source))
        first_entry = len(self.form_sets)
        _FormSetCompiler(self, source).compile()
        # The parser pairs form-set entry k (from 1) with size row k - 1: one row for each entry the package added.
        for _ in range(first_entry, len(self.form_sets)):
            self.package_sizes.append(len(source.package))
        return self

    def build(self):
        root = self.pages[0]
        root.controls = []
        for k, page in enumerate(p for p in self.pages[1:] if p.parent == 0):
            root.controls.append(Control(control_type=CT_SUBMENU, page=0, destination=page.page,
                                         question=ROOT_REF_FIRST_SLOT + ROOT_REF_SLOT_SIZE * k))
        if len(self.variables) > MAX_VARIABLES:
            raise BlobError(f"{len(self.variables)} variables; the engine holds at most {MAX_VARIABLES}")
        for guid in {c.guid.upper() for c in self.conditions}:
            if sum(1 for c in self.conditions if c.guid.upper() == guid) > 1:
                raise BlobError(f"the special-variable GUID {guid} is listed twice")
        return Blob(self.engine_form_set_guid, self.pages, self.variables, self.form_sets, self.package_sizes,
                    self.conditions)


def _list(entries, relative_to_list):
    """A u32 count, the u32 offsets and the entries; offsets count from the list's start (or from 0)."""
    header = 4 + 4 * len(entries)
    offsets = []
    body = bytearray()
    for entry in entries:
        offsets.append(header + len(body) if relative_to_list else len(body))
        body += entry
    return struct.pack(f"<I{len(entries)}I", len(entries), *offsets) + bytes(body)


def _align(buffer, alignment=8):
    while len(buffer) % alignment:
        buffer.append(0)


def encode(blob):
    """The blob's bytes, and a map of where each table lies (for tests and listings)."""
    out = bytearray(HEADER_SIZE)
    out[20:36] = ifr.guid_bytes(blob.engine_form_set_guid)
    where = {}

    where["screen_text_ids"] = len(out)
    screen = bytearray(SCREEN_TEXT_IDS_SIZE)
    struct.pack_into("<HH", screen, 8, *blob.screen_text_ids)
    out += screen
    _align(out)

    # The ControlBlob: a free record at offset 0 (the parser copies it for pages without controls, and an offset
    # of 0 in a page's list is a spacer), then each page's controls in page order, 8-byte aligned.
    controls = bytearray(CONTROL_HEADER_SIZE)
    page_offsets = []
    for page in blob.pages:
        offsets = []
        for control in page.controls:
            if control is None:
                offsets.append(0)
                continue
            offsets.append(len(controls))
            controls += control.encode()
            _align(controls)
        page_offsets.append(offsets)

    # The PageList: offsets count from the blob's start (the page base of the static list).
    where["page_list"] = len(out)
    count = len(blob.pages)
    records_start = len(out) + 4 + 4 * count
    records = bytearray()
    record_offsets = []
    for page, offsets in zip(blob.pages, page_offsets):
        record_offsets.append(records_start + len(records))
        record = bytearray(PAGE_RECORD_SIZE)
        struct.pack_into("<QHHHHHHIII", record, 0, 0, page.form_set, page.form_id, page.title_bar, page.title,
                         page.page, page.parent, page.flags, 0, len(offsets))
        records += record + struct.pack(f"<{len(offsets)}I", *offsets)
    out += struct.pack(f"<I{count}I", count, *record_offsets) + records
    _align(out)

    where["control_blob"] = len(out)
    out += controls
    _align(out)

    where["variable_list"] = len(out)
    out += _list([v.encode() for v in blob.variables], relative_to_list=True)
    _align(out)

    where["static_package_sizes"] = len(out)
    for size in blob.package_sizes:
        out += struct.pack("<II", size, 0)

    where["condition_guid_list"] = len(out)
    out += _list([c.encode() for c in blob.conditions], relative_to_list=True)
    _align(out)

    where["form_set_guid_list"] = len(out)
    entries = [ifr.guid_bytes(g) + struct.pack("<HH", cls, sub) for g, cls, sub in blob.form_sets]
    out += _list(entries, relative_to_list=True)

    struct.pack_into("<7I", out, 40, where["screen_text_ids"], where["page_list"], where["control_blob"],
                     where["variable_list"], where["static_package_sizes"], where["condition_guid_list"],
                     where["form_set_guid_list"])
    return bytes(out), where


def section_data(blob_bytes):
    """The firmware file section's data: the identifying GUID, then the blob."""
    return ifr.guid_bytes(SECTION_GUID) + blob_bytes
