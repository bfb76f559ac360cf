"""flash_kib: what the product takes in a board's flash chip. A firmware keeps its driver volume LZMA-packed in one
section, so the figure is the LZMA-packed size of the volume's files that are ours: the driver (with its strings
and the font built into it) and its setup data, the board's forms, the fonts and the console glyphs, and the
images. It must stay at 2560 or below. The board's own flash driver and identity file are the board's, not ours,
and are left out. Each part is given packed on its own as well (`flash_kib.fonts`), to show what is large."""

import lzma
import sys

from host import build

FV_HEADER_LENGTH_AT = 48
FILE_HEADER = 24
FILE_ALIGNMENT = 8
LIMIT_KIB = 2560
# As a firmware build's LZMA tool packs: LZMA with the 13-byte header, the common settings.
FORMAT = {"format": lzma.FORMAT_ALONE, "preset": 9}

PARTS = {
    "driver": ["KovaSetup.ffs"],
    "forms": ["generated/board/setup_forms.ffs"],
    "fonts": ["generated/fonts/latin.ffs", "generated/fonts/cjk.ffs", "generated/fonts/console_glyphs.ffs"],
    "images": ["generated/board/toolkit_images.ffs", "generated/board/logo.ffs", "generated/board/text_header.ffs",
               "generated/board/sign_on.ffs"],
}


def volume_files(volume):
    """{file GUID bytes: the whole firmware file} of a firmware volume, in its order."""
    offset = int.from_bytes(volume[FV_HEADER_LENGTH_AT:FV_HEADER_LENGTH_AT + 2], "little")
    files = {}
    while offset + FILE_HEADER <= len(volume):
        header = volume[offset:offset + FILE_HEADER]
        if header[:16] == b"\xff" * 16:
            break
        size = int.from_bytes(header[20:23], "little")
        if size < FILE_HEADER:
            break
        files[bytes(header[:16])] = volume[offset:offset + size]
        offset += (size + FILE_ALIGNMENT - 1) // FILE_ALIGNMENT * FILE_ALIGNMENT
    return files


def packed_kib(data):
    return round(len(lzma.compress(data, **FORMAT)) / 1024)


def figures(context):
    build.require_outputs("kova.fv", *[name for names in PARTS.values() for name in names])
    in_volume = volume_files((build.BUILD / "kova.fv").read_bytes())
    ours = b""
    parts = {}
    for part, names in PARTS.items():
        data = b""
        for name in names:
            guid = (build.BUILD / name).read_bytes()[:16]
            if guid not in in_volume:
                raise RuntimeError(f"build/{name} is not in kova.fv")
            data += in_volume.pop(guid)
            data += b"\xff" * (-len(data) % FILE_ALIGNMENT)
        parts[part] = data
        ours += data
    if in_volume:
        print(f"flash_size: {len(in_volume)} file(s) of the board left out", file=sys.stderr)
    yield "flash_kib", packed_kib(ours)
    for part, data in parts.items():
        yield f"flash_kib.{part}", packed_kib(data)
    yield "flash_kib.unpacked", round(len(ours) / 1024)
