"""Builds IFR opcodes and forms packages in the firmware's binary layout.

An opcode is an `Op`: its opcode byte, the bytes after its two-byte header, and, when it opens a scope, the opcodes
inside it; `encode` closes every scope with END. The functions below build the statements, questions, conditions and
expressions that forms use; expressions are lists of opcodes in the order the firmware evaluates them (operands
first).

    fs = form_set(GUID, title=2, help=3, class_guids=[SETUP_CLASS_GUID], children=[
        varstore_efi(1, SETUP_GUID, "Setup", 459),
        form(1, title=4, children=[checkbox(prompt=5, help=6, question_id=1, varstore_id=1, offset=0)]),
    ])
    package = forms_package([fs])
"""

import struct
import uuid

# Opcodes.
FORM = 0x01
SUBTITLE = 0x02
TEXT = 0x03
ONE_OF = 0x05
CHECKBOX = 0x06
NUMERIC = 0x07
PASSWORD = 0x08
ONE_OF_OPTION = 0x09
SUPPRESS_IF = 0x0A
LOCKED = 0x0B
ACTION = 0x0C
RESET_BUTTON = 0x0D
FORM_SET = 0x0E
REF = 0x0F
NO_SUBMIT_IF = 0x10
INCONSISTENT_IF = 0x11
EQ_ID_VAL = 0x12
EQ_ID_ID = 0x13
EQ_ID_VAL_LIST = 0x14
AND = 0x15
OR = 0x16
NOT = 0x17
RULE = 0x18
GRAY_OUT_IF = 0x19
DATE = 0x1A
TIME = 0x1B
STRING = 0x1C
REFRESH = 0x1D
DISABLE_IF = 0x1E
TO_LOWER = 0x20
TO_UPPER = 0x21
MAP = 0x22
ORDERED_LIST = 0x23
VARSTORE = 0x24
VARSTORE_NAME_VALUE = 0x25
VARSTORE_EFI = 0x26
VARSTORE_DEVICE = 0x27
VERSION = 0x28
END = 0x29
MATCH = 0x2A
GET = 0x2B
SET = 0x2C
READ = 0x2D
WRITE = 0x2E
EQUAL = 0x2F
NOT_EQUAL = 0x30
GREATER_THAN = 0x31
GREATER_EQUAL = 0x32
LESS_THAN = 0x33
LESS_EQUAL = 0x34
BITWISE_AND = 0x35
BITWISE_OR = 0x36
BITWISE_NOT = 0x37
SHIFT_LEFT = 0x38
SHIFT_RIGHT = 0x39
ADD = 0x3A
SUBTRACT = 0x3B
MULTIPLY = 0x3C
DIVIDE = 0x3D
MODULO = 0x3E
RULE_REF = 0x3F
QUESTION_REF1 = 0x40
QUESTION_REF2 = 0x41
UINT8 = 0x42
UINT16 = 0x43
UINT32 = 0x44
UINT64 = 0x45
TRUE = 0x46
FALSE = 0x47
TO_UINT = 0x48
TO_STRING = 0x49
TO_BOOLEAN = 0x4A
MID = 0x4B
FIND = 0x4C
TOKEN = 0x4D
STRING_REF1 = 0x4E
STRING_REF2 = 0x4F
CONDITIONAL = 0x50
QUESTION_REF3 = 0x51
ZERO = 0x52
ONE = 0x53
ONES = 0x54
UNDEFINED = 0x55
LENGTH = 0x56
DUP = 0x57
THIS = 0x58
SPAN = 0x59
VALUE = 0x5A
DEFAULT = 0x5B
DEFAULTSTORE = 0x5C
FORM_MAP = 0x5D
CATENATE = 0x5E
GUID = 0x5F
SECURITY = 0x60
MODAL_TAG = 0x61
REFRESH_ID = 0x62
WARNING_IF = 0x63
MATCH2 = 0x64

SCOPE_BIT = 0x80
MAX_OPCODE_LENGTH = 0x7F

# Question flags (byte 12 of every question).
QF_READ_ONLY = 0x01
QF_CALLBACK = 0x04
QF_RESET_REQUIRED = 0x10
QF_RECONNECT_REQUIRED = 0x20
QF_OPTIONS_ONLY = 0x80

# ONE_OF and NUMERIC flags: value size in bits 0-1, display in bits 4-5.
SIZE_1, SIZE_2, SIZE_4, SIZE_8 = 0x00, 0x01, 0x02, 0x03
DISPLAY_INT_DEC = 0x00
DISPLAY_UINT_DEC = 0x10
DISPLAY_UINT_HEX = 0x20

CHECKBOX_DEFAULT = 0x01
CHECKBOX_DEFAULT_MFG = 0x02

OPTION_DEFAULT = 0x10
OPTION_DEFAULT_MFG = 0x20

# DATE and TIME flags: hidden fields in bits 0-2, storage in bits 4-5.
STORAGE_NORMAL = 0x00
STORAGE_TIME = 0x10
STORAGE_WAKEUP = 0x20

# Value types of ONE_OF_OPTION and DEFAULT.
TYPE_NUM_8, TYPE_NUM_16, TYPE_NUM_32, TYPE_NUM_64 = 0, 1, 2, 3
TYPE_BOOLEAN = 4
TYPE_TIME = 5
TYPE_DATE = 6
TYPE_STRING = 7
TYPE_OTHER = 8
TYPE_UNDEFINED = 9
TYPE_ACTION = 10
TYPE_BUFFER = 11
TYPE_REF = 12

# Default store ids.
DEFAULT_STANDARD = 0x0000
DEFAULT_MANUFACTURING = 0x0001

# The form-set class GUID of platform setup pages, and the vendor GUID of the class and subclass GUID opcodes.
SETUP_CLASS_GUID = "93039971-8545-4B04-B45E-32EB8326040E"
CLASS_EXTENSION_GUID = "0F0B1735-87A0-4193-B266-538C38AF48CE"
EXTENSION_CLASS = 3
EXTENSION_SUBCLASS = 4

PACKAGE_TYPE_FORMS = 0x02


class IfrError(Exception):
    pass


def guid_bytes(text):
    return uuid.UUID(str(text).strip("{}")).bytes_le


class Op:
    """One opcode; `children` is None for an opcode without a scope (an empty list opens an empty scope)."""

    def __init__(self, opcode, payload=b"", children=None):
        self.opcode = opcode
        self.payload = bytes(payload)
        self.children = None if children is None else list(children)
        if 2 + len(self.payload) > MAX_OPCODE_LENGTH:
            raise IfrError(f"opcode 0x{opcode:02X} would be {2 + len(self.payload)} bytes, above {MAX_OPCODE_LENGTH}")

    @property
    def length(self):
        return 2 + len(self.payload)

    def encode(self):
        out = bytearray()
        self._encode_into(out)
        return bytes(out)

    def _encode_into(self, out):
        scope = SCOPE_BIT if self.children is not None else 0
        out += bytes([self.opcode, self.length | scope]) + self.payload
        if self.children is not None:
            for child in self.children:
                child._encode_into(out)
            out += bytes([END, 2])

    def __repr__(self):
        return f"Op(0x{self.opcode:02X}, {self.payload.hex()}, {self.children!r})"


def _flatten(items):
    out = []
    for item in items or []:
        if isinstance(item, Op):
            out.append(item)
        elif isinstance(item, (list, tuple)):
            out.extend(_flatten(item))
        else:
            raise IfrError(f"{item!r} is not an opcode")
    return out


def _u16(*values):
    return struct.pack("<" + "H" * len(values), *values)


def forms_package(form_sets):
    """A forms package holding the given FORM_SET opcodes."""
    body = b"".join(op.encode() for op in _flatten(form_sets))
    length = 4 + len(body)
    if length > 0xFFFFFF:
        raise IfrError("the forms package exceeds 16 MiB")
    return struct.pack("<I", length | (PACKAGE_TYPE_FORMS << 24)) + body


# Form sets, forms and storage.


def form_set(guid, title, help=0, class_guids=(SETUP_CLASS_GUID,), children=()):
    if not 1 <= len(class_guids) <= 3:
        raise IfrError("a form set names one to three class GUIDs")
    payload = guid_bytes(guid) + _u16(title, help) + bytes([len(class_guids)])
    payload += b"".join(guid_bytes(g) for g in class_guids)
    return Op(FORM_SET, payload, _flatten(children))


def form(form_id, title, children=()):
    return Op(FORM, _u16(form_id, title), _flatten(children))


def form_map(form_id, methods, children=()):
    """methods: (title string id, method GUID) pairs."""
    payload = _u16(form_id) + b"".join(_u16(title) + guid_bytes(g) for title, g in methods)
    return Op(FORM_MAP, payload, _flatten(children))


def guid_op(guid, data=b""):
    return Op(GUID, guid_bytes(guid) + bytes(data))


def class_op(value):
    return guid_op(CLASS_EXTENSION_GUID, bytes([EXTENSION_CLASS]) + _u16(value))


def subclass_op(value):
    return guid_op(CLASS_EXTENSION_GUID, bytes([EXTENSION_SUBCLASS]) + _u16(value))


def _name(name):
    data = name.encode("ascii") + b"\0"
    return data


def varstore(varstore_id, guid, name, size):
    return Op(VARSTORE, guid_bytes(guid) + _u16(varstore_id, size) + _name(name))


def varstore_efi(varstore_id, guid, name, size, attributes=0x7):
    return Op(VARSTORE_EFI, _u16(varstore_id) + guid_bytes(guid) + struct.pack("<IH", attributes, size) + _name(name))


def varstore_name_value(varstore_id, guid):
    return Op(VARSTORE_NAME_VALUE, _u16(varstore_id) + guid_bytes(guid))


def varstore_device(device_path_string):
    return Op(VARSTORE_DEVICE, _u16(device_path_string))


def defaultstore(name, default_id):
    return Op(DEFAULTSTORE, _u16(name, default_id))


# Statements.


def subtitle(prompt, help=0, flags=0, children=None):
    return Op(SUBTITLE, _u16(prompt, help) + bytes([flags]), None if children is None else _flatten(children))


def text(prompt, help=0, text_two=0):
    return Op(TEXT, _u16(prompt, help, text_two))


def reset_button(prompt, help=0, default_id=DEFAULT_STANDARD):
    return Op(RESET_BUTTON, _u16(prompt, help, default_id), [])


def _question(prompt, help, question_id, varstore_id, offset, flags):
    return _u16(prompt, help, question_id, varstore_id, offset) + bytes([flags])


def _scope(children):
    children = _flatten(children)
    return children if children else None


def checkbox(prompt, help, question_id, varstore_id, offset, flags=0, checkbox_flags=0, children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([checkbox_flags])
    return Op(CHECKBOX, payload, _scope(children))


_SIZES = {1: SIZE_1, 2: SIZE_2, 4: SIZE_4, 8: SIZE_8}
_FORMATS = {1: "B", 2: "H", 4: "I", 8: "Q"}


def _ranged(opcode, prompt, help, question_id, varstore_id, offset, flags, width, display, minimum, maximum, step,
            children, always_scope=False):
    if width not in _SIZES:
        raise IfrError(f"a value width of {width} bytes is not 1, 2, 4 or 8")
    f = "<" + _FORMATS[width] * 3
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([_SIZES[width] | display])
    payload += struct.pack(f, minimum & ((1 << 8 * width) - 1), maximum & ((1 << 8 * width) - 1), step)
    return Op(opcode, payload, _flatten(children) if always_scope else _scope(children))


def one_of(prompt, help, question_id, varstore_id, offset, options, flags=0, width=1, children=()):
    """options: one_of_option opcodes (and anything else that belongs in the scope, such as DEFAULT)."""
    return _ranged(ONE_OF, prompt, help, question_id, varstore_id, offset, flags, width, 0, 0, 0, 0,
                   list(_flatten(options)) + _flatten(children), always_scope=True)


def numeric(prompt, help, question_id, varstore_id, offset, minimum, maximum, step=0, flags=0, width=1,
            display=DISPLAY_UINT_DEC, children=()):
    return _ranged(NUMERIC, prompt, help, question_id, varstore_id, offset, flags, width, display, minimum, maximum,
                   step, children)


def typed_value(value_type, value):
    """The bytes of an IFR value of the given type."""
    if value_type in (TYPE_NUM_8, TYPE_BOOLEAN):
        return struct.pack("<B", value & 0xFF)
    if value_type in (TYPE_NUM_16, TYPE_STRING, TYPE_ACTION):
        return struct.pack("<H", value & 0xFFFF)
    if value_type == TYPE_NUM_32:
        return struct.pack("<I", value & 0xFFFFFFFF)
    if value_type == TYPE_NUM_64:
        return struct.pack("<Q", value & 0xFFFFFFFFFFFFFFFF)
    if value_type == TYPE_TIME:
        hour, minute, second = value
        return bytes([hour, minute, second])
    if value_type == TYPE_DATE:
        year, month, day = value
        return struct.pack("<HBB", year, month, day)
    if value_type in (TYPE_BUFFER, TYPE_REF):
        return bytes(value)
    if value_type in (TYPE_OTHER, TYPE_UNDEFINED):
        return b""
    raise IfrError(f"unknown value type {value_type}")


def width_type(width):
    return {1: TYPE_NUM_8, 2: TYPE_NUM_16, 4: TYPE_NUM_32, 8: TYPE_NUM_64}[width]


def one_of_option(option, value, flags=0, value_type=TYPE_NUM_8):
    return Op(ONE_OF_OPTION, _u16(option) + bytes([flags, value_type]) + typed_value(value_type, value))


def password(prompt, help, question_id, varstore_id, offset, min_size, max_size, flags=0, children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + _u16(min_size, max_size)
    return Op(PASSWORD, payload, _scope(children))


def string(prompt, help, question_id, varstore_id, offset, min_size, max_size, flags=0, string_flags=0,
           children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([min_size, max_size,
                                                                                        string_flags])
    return Op(STRING, payload, _scope(children))


def ordered_list(prompt, help, question_id, varstore_id, offset, max_containers, options, flags=0, list_flags=0,
                 children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([max_containers, list_flags])
    return Op(ORDERED_LIST, payload, list(_flatten(options)) + _flatten(children))


def date(prompt, help, question_id, varstore_id, offset, flags=0, date_flags=STORAGE_NORMAL, children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([date_flags])
    return Op(DATE, payload, _scope(children))


def time(prompt, help, question_id, varstore_id, offset, flags=0, time_flags=STORAGE_NORMAL, children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + bytes([time_flags])
    return Op(TIME, payload, _scope(children))


def ref(prompt, help, question_id, form_id, varstore_id=0, offset=0, flags=0, target_question=None,
        form_set_guid=None, device_path=None, children=()):
    """REF, or REF2/REF3/REF4 when a target question, a form set and a device path are given in turn."""
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + _u16(form_id)
    if target_question is not None or form_set_guid is not None or device_path is not None:
        payload += _u16(target_question or 0)
    if form_set_guid is not None or device_path is not None:
        payload += guid_bytes(form_set_guid or "00000000-0000-0000-0000-000000000000")
    if device_path is not None:
        payload += _u16(device_path)
    return Op(REF, payload, _scope(children))


def action(prompt, help, question_id, config=0, varstore_id=0, offset=0, flags=QF_CALLBACK, children=()):
    payload = _question(prompt, help, question_id, varstore_id, offset, flags) + _u16(config)
    return Op(ACTION, payload, _scope(children))


def default(value, value_type, default_id=DEFAULT_STANDARD):
    return Op(DEFAULT, _u16(default_id) + bytes([value_type]) + typed_value(value_type, value))


def default_expression(expression, value_type=TYPE_OTHER, default_id=DEFAULT_STANDARD):
    """A DEFAULT whose value is computed: its scope holds a VALUE with the expression."""
    return Op(DEFAULT, _u16(default_id) + bytes([value_type]), [value_op(expression)])


def value_op(expression):
    return Op(VALUE, b"", _flatten(expression))


def refresh(interval):
    return Op(REFRESH, bytes([interval]))


def refresh_id(guid):
    return Op(REFRESH_ID, guid_bytes(guid))


def locked():
    return Op(LOCKED)


def modal_tag():
    return Op(MODAL_TAG)


def read_op(expression):
    return Op(READ, b"", _flatten(expression))


def write_op(expression):
    return Op(WRITE, b"", _flatten(expression))


def map_op(expression):
    return Op(MAP, b"", _flatten(expression))


# Conditions: the expression comes first inside the scope, then what it governs.


def suppress_if(expression, children=()):
    return Op(SUPPRESS_IF, b"", _flatten(expression) + _flatten(children))


def gray_out_if(expression, children=()):
    return Op(GRAY_OUT_IF, b"", _flatten(expression) + _flatten(children))


def disable_if(expression, children=()):
    return Op(DISABLE_IF, b"", _flatten(expression) + _flatten(children))


def no_submit_if(error, expression):
    return Op(NO_SUBMIT_IF, _u16(error), _flatten(expression))


def inconsistent_if(error, expression):
    return Op(INCONSISTENT_IF, _u16(error), _flatten(expression))


def warning_if(warning, timeout, expression):
    return Op(WARNING_IF, _u16(warning) + bytes([timeout]), _flatten(expression))


def rule(rule_id, expression):
    return Op(RULE, bytes([rule_id]), _flatten(expression))


# Expressions: each returns a list of opcodes, operands before their operator.


def eq_id_val(question_id, value):
    return [Op(EQ_ID_VAL, _u16(question_id, value))]


def eq_id_id(question_1, question_2):
    return [Op(EQ_ID_ID, _u16(question_1, question_2))]


def eq_id_val_list(question_id, values):
    return [Op(EQ_ID_VAL_LIST, _u16(question_id, len(values), *values))]


def question_ref1(question_id):
    return [Op(QUESTION_REF1, _u16(question_id))]


def rule_ref(rule_id):
    return [Op(RULE_REF, bytes([rule_id]))]


def constant(value, width=None):
    """An unsigned constant; without a width the smallest of UINT8..UINT64 that holds it."""
    if width is None:
        width = next(w for w in (1, 2, 4, 8) if value < 1 << (8 * w))
    opcode = {1: UINT8, 2: UINT16, 4: UINT32, 8: UINT64}[width]
    return [Op(opcode, struct.pack("<" + _FORMATS[width], value))]


def true():
    return [Op(TRUE)]


def false():
    return [Op(FALSE)]


def string_ref1(string_id):
    return [Op(STRING_REF1, _u16(string_id))]


def unary(opcode, operand):
    return _flatten(operand) + [Op(opcode)]


def binary(opcode, left, right):
    return _flatten(left) + _flatten(right) + [Op(opcode)]


def not_(operand):
    return unary(NOT, operand)


def and_(*operands):
    return _chain(AND, operands)


def or_(*operands):
    return _chain(OR, operands)


def _chain(opcode, operands):
    if len(operands) < 2:
        raise IfrError("AND and OR need two operands or more")
    out = _flatten(operands[0])
    for operand in operands[1:]:
        out += _flatten(operand) + [Op(opcode)]
    return out


def conditional(condition, if_true, if_false):
    return _flatten(condition) + _flatten(if_true) + _flatten(if_false) + [Op(CONDITIONAL)]


# Opcodes without operands of their own that an expression may use directly.
NULLARY = {"zero": ZERO, "one": ONE, "ones": ONES, "undefined": UNDEFINED, "this": THIS, "true": TRUE,
           "false": FALSE, "dup": DUP}
UNARY = {"not": NOT, "bitwise_not": BITWISE_NOT, "length": LENGTH, "to_boolean": TO_BOOLEAN, "to_uint": TO_UINT,
         "to_lower": TO_LOWER, "to_upper": TO_UPPER, "question_ref2": QUESTION_REF2, "string_ref2": STRING_REF2}
BINARY = {"and": AND, "or": OR, "equal": EQUAL, "not_equal": NOT_EQUAL, "greater_than": GREATER_THAN,
          "greater_equal": GREATER_EQUAL, "less_than": LESS_THAN, "less_equal": LESS_EQUAL,
          "bitwise_and": BITWISE_AND, "bitwise_or": BITWISE_OR, "shift_left": SHIFT_LEFT,
          "shift_right": SHIFT_RIGHT, "add": ADD, "subtract": SUBTRACT, "multiply": MULTIPLY, "divide": DIVIDE,
          "modulo": MODULO, "catenate": CATENATE, "match": MATCH}


def walk(data, start=0, end=None):
    """Yields (offset, opcode, length, opens scope) for the opcodes of a byte string, checking every length."""
    end = len(data) if end is None else end
    pos = start
    while pos < end:
        if pos + 2 > end:
            raise IfrError(f"a truncated opcode header at {pos}")
        opcode, length_byte = data[pos], data[pos + 1]
        length = length_byte & MAX_OPCODE_LENGTH
        if length < 2 or pos + length > end:
            raise IfrError(f"opcode 0x{opcode:02X} at {pos} has a bad length {length}")
        yield pos, opcode, length, bool(length_byte & SCOPE_BIT)
        pos += length
