"""Reads and writes UEFI variables in the machine's vars.fd, from the host, while the machine is off.

The file is a firmware volume holding an authenticated variable store: a 28-byte store header, then records that
each start with 0x55AA, a state byte, the attributes, a counter, a time, a key index, the name and data sizes, the
vendor GUID, the UTF-16 name and the data, every record 4-aligned. Records are never changed in place except for
their state byte, which only loses bits: a new value is a new record, and the old one is marked deleted. A record
whose header a power cut left unfinished (its state still erased) is skipped as a bare header.
"""

import struct
import uuid
from pathlib import Path

RECORD_HEADER = 60
STATE_ADDED = 0x3F
STATE_IN_DELETED_TRANSITION = 0xFE
STATE_DELETED = 0xFD
STATE_ERASED = 0xFF
ERASED = 0xFFFFFFFF
_START = b"\xaa\x55"

NON_VOLATILE = 0x1
BOOT_SERVICE_ACCESS = 0x2
RUNTIME_ACCESS = 0x4
DEFAULT_ATTRIBUTES = NON_VOLATILE | BOOT_SERVICE_ACCESS | RUNTIME_ACCESS

GLOBAL_VARIABLE = "8be4df61-93ca-11d2-aa0d-00e098032b8c"


def _store_bounds(data):
    offset, = struct.unpack_from("<H", data, 48)  # the volume header's length
    end = offset + struct.unpack_from("<I", data, offset + 16)[0]
    return offset + 28, end


def _records(data):
    """(offset, state, attributes, guid, name, value, next offset) for every record, in file order."""
    offset, end = _store_bounds(data)
    while offset + RECORD_HEADER <= end and data[offset:offset + 2] == _START:
        state = data[offset + 2]
        attributes, = struct.unpack_from("<I", data, offset + 4)
        name_size, data_size = struct.unpack_from("<II", data, offset + 36)
        # A header that a power cut left half-written counts as a header alone, as the firmware reads it: the next
        # record starts right after it.
        if state == STATE_ERASED or ERASED in (attributes, name_size, data_size):
            name_size = data_size = 0
        guid = str(uuid.UUID(bytes_le=bytes(data[offset + 44:offset + 60])))
        name_end = offset + RECORD_HEADER + name_size
        name = bytes(data[offset + RECORD_HEADER:max(offset + RECORD_HEADER, name_end - 2)]).decode("utf-16le",
                                                                                                  errors="replace")
        value = bytes(data[name_end:name_end + data_size])
        following = (name_end + data_size + 3) & ~3
        yield offset, state, attributes, guid, name, value, following
        offset = following


def read_vars(path):
    """{(guid, name): (attributes, data)} of the live variables."""
    out = {}
    for _, state, attributes, guid, name, value, _ in _records(Path(path).read_bytes()):
        # A record in deleted transition is still the value until its replacement is added.
        if state == STATE_ADDED or (state == STATE_ADDED & STATE_IN_DELETED_TRANSITION and (guid, name) not in out):
            out[(guid, name)] = (attributes, value)
    return out


def read_variable(path, name, guid=GLOBAL_VARIABLE):
    found = read_vars(path).get((guid, name))
    return found[1] if found else None


def write_variable(path, name, value, guid=GLOBAL_VARIABLE, attributes=DEFAULT_ATTRIBUTES):
    """Adds or replaces a variable; `value` None deletes it. Raises ValueError when the store is full."""
    path = Path(path)
    data = bytearray(path.read_bytes())
    _, end = _store_bounds(data)
    free = _store_bounds(data)[0]
    for offset, state, _, g, n, _, following in _records(data):
        if g == guid and n == name and state in (STATE_ADDED, STATE_ADDED & STATE_IN_DELETED_TRANSITION):
            data[offset + 2] &= STATE_DELETED
        free = following
    if value is not None:
        encoded = name.encode("utf-16le") + b"\0\0"
        record = bytearray(RECORD_HEADER)
        struct.pack_into("<2sBBI", record, 0, _START, STATE_ADDED, 0, attributes)
        struct.pack_into("<II", record, 36, len(encoded), len(value))
        record[44:60] = uuid.UUID(guid).bytes_le
        record += encoded + bytes(value)
        if free + len(record) > end or any(b != 0xFF for b in data[free:free + len(record)]):
            raise ValueError(f"no room for {name} in {path}")
        data[free:free + len(record)] = record
    path.write_bytes(data)
