"""The board's signed capsules and the flash driver's packing, read back the way the board and the updater read
them."""
import lzma
import struct
import sys
import zlib
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))
sys.path.insert(0, str(Path(__file__).resolve().parent))
import capsule  # noqa: E402
from test_firmware_volume import files_of, sections_of  # noqa: E402

pytest.importorskip("cryptography")
from cryptography.hazmat.primitives import hashes  # noqa: E402
from cryptography.hazmat.primitives.asymmetric import padding  # noqa: E402


@pytest.fixture(scope="module")
def key(tmp_path_factory):
    path = tmp_path_factory.mktemp("key") / "signing.pem"
    return path, capsule.make_key(path)


def test_the_key_is_made_once_kept_private_and_its_public_half_becomes_a_header(key):
    path, made = key
    assert path.stat().st_mode & 0o077 == 0
    again = capsule.make_key(path)
    assert again.public_key().public_numbers() == made.public_key().public_numbers()
    header = capsule.public_header(made)
    modulus = made.public_key().public_numbers().n.to_bytes(256, "big")
    assert f"kFlashKeyModulus[] = {{{capsule.c_bytes(modulus)}}}" in header
    assert "kFlashKeyExponent[] = {0x01, 0x00, 0x01}" in header


def test_the_flash_driver_sits_in_lzma_in_crc32_in_a_nested_volume():
    pe = b"MZ" + bytes(range(256)) * 40
    outer = capsule.flash_driver_file(pe)
    assert outer[18] == capsule.FILE_TYPE_VOLUME_IMAGE
    [(kind, inner)] = sections_of(outer[24:])
    assert kind == capsule.SECTION_VOLUME_IMAGE
    [driver] = files_of(inner)
    assert driver["guid"] == capsule.FLASH_DRIVER_FILE_GUID
    [(kind, guided)] = driver["sections"]
    assert kind == capsule.SECTION_GUID_DEFINED
    data_offset, attributes = struct.unpack_from("<HH", guided, 16)
    assert data_offset == 28 and attributes == capsule.GUIDED_AUTH_STATUS_VALID
    crc, = struct.unpack_from("<I", guided, 20)
    compressed = guided[24:]
    assert zlib.crc32(compressed) == crc
    [(kind, fields)] = sections_of(compressed)
    assert kind == capsule.SECTION_COMPRESSION and fields[4] == capsule.COMPRESSION_LZMA
    unpacked, = struct.unpack_from("<I", fields, 0)
    stream = fields[5:]
    assert struct.unpack_from("<Q", stream, 5)[0] == unpacked  # the real size, not "unknown"
    [(kind, image)] = sections_of(lzma.decompress(stream, format=lzma.FORMAT_ALONE))
    assert kind == 0x10 and image == pe


def test_a_capsule_names_its_firmware_and_is_signed_over_all_of_it(key):
    _, private = key
    other = capsule.fv.firmware_file("0D1E2F30-4152-6374-8596-A7B8C9DAEBFC", 0x02, [b"\x08\0\0\x19data"])
    file = capsule.capsule(private, "VALEX-B100M-K", "1.10", "12/29/2026", [other])
    guid, header_size, flags, size, offset = struct.unpack_from("<16sIIIH", file, 0)
    assert guid == capsule.fv.guid_bytes(capsule.CAPSULE_GUID)
    assert (header_size, flags, size, offset) == (4096, 0, len(file), 4096)
    assert file[32:40] == b"KOVACAP1"
    assert file[40:72].rstrip(b"\0") == b"VALEX-B100M-K"
    assert file[72:80].rstrip(b"\0") == b"1." and file[80:88].rstrip(b"\0") == b"10"
    volume = file[4096:]
    assert struct.unpack_from("<II", file, 104) == (len(volume), 256)
    assert struct.unpack_from("<Q", volume, 32)[0] == len(volume)
    identity, kept = files_of(volume)
    assert identity["guid"] == capsule.IDENTITY_FILE_GUID
    assert identity["sections"] == [(0x19, b"VALEX-B100M-K\x001.\x0010\x0012/29/2026\x00")]
    assert kept["guid"] == "0D1E2F30-4152-6374-8596-A7B8C9DAEBFC"
    unsigned = file[:112] + bytes(256) + file[368:]
    private.public_key().verify(file[112:368], unsigned, padding.PKCS1v15(), hashes.SHA256())


def test_texts_that_do_not_fit_their_fields_are_refused(key):
    with pytest.raises(ValueError):
        capsule.capsule(key[1], "M" * 32, "1.00", "12/29/2026", [])
