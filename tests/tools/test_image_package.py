import struct

import pytest

import image_package


def test_images_are_indexed_by_id_in_the_order_given():
    out = image_package.package([(2560, b"\x89PNGarrow"), (2561, b"BMhand")])
    assert out[:8] == b"KVIP" + struct.pack("<HH", 1, 2)
    entries = [struct.unpack_from("<HHII", out, 8 + 12 * i) for i in range(2)]
    assert [(i, out[o:o + n]) for i, _, o, n in entries] == [(2560, b"\x89PNGarrow"), (2561, b"BMhand")]
    assert image_package.package([]) == b"KVIP\x01\x00\x00\x00"


@pytest.mark.parametrize("images", [[(1, b"a"), (1, b"b")], [(1, b"")], [(0x10000, b"a")], [(-1, b"a")]])
def test_duplicate_ids_empty_images_and_ids_out_of_range_are_refused(images):
    with pytest.raises(ValueError):
        image_package.package(images)
