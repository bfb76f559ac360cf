"""The HII resource, walked as the firmware's image loader walks it: type "HII", then the first name and language."""
import struct
import sys
import uuid
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
import pe_resource  # noqa: E402


def find_hii(section: bytes, section_rva: int) -> bytes:
    def entries(offset):
        named, ids = struct.unpack_from("<HH", section, offset + 12)
        return [struct.unpack_from("<II", section, offset + 16 + 8 * i) for i in range(named + ids)]

    for name, target in entries(0):
        if not name & 0x80000000:
            continue
        length, = struct.unpack_from("<H", section, name & 0x7FFFFFFF)
        start = (name & 0x7FFFFFFF) + 2
        if section[start:start + 2 * length].decode("utf-16-le") != "HII":
            continue
        assert target & 0x80000000
        _, language_dir = entries(target & 0x7FFFFFFF)[0]
        assert language_dir & 0x80000000
        _, data_entry = entries(language_dir & 0x7FFFFFFF)[0]
        assert not data_entry & 0x80000000
        rva, size = struct.unpack_from("<II", section, data_entry)
        return section[rva - section_rva:rva - section_rva + size]
    raise AssertionError("no HII resource")


def test_package_list_is_found_at_its_rva():
    for packages in [pe_resource.empty_package_list("7E1D5A3C-94B2-4F06-8C1E-35A9D04B6F72"), bytes(range(200))]:
        for rva in [0x1000, 0x384000]:
            assert find_hii(pe_resource.resource_section(packages, rva), rva) == packages


def test_empty_package_list_is_a_header_and_an_end_package():
    guid = "7E1D5A3C-94B2-4F06-8C1E-35A9D04B6F72"
    data = pe_resource.empty_package_list(guid)
    assert data[:16] == uuid.UUID(guid).bytes_le
    assert struct.unpack_from("<I", data, 16)[0] == len(data) == 24
    assert data[20:] == bytes([4, 0, 0, 0xDF])
