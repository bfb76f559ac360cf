"""The capsules of the updater's machine tests: the build's signed one, and the images that the updater must refuse
without running any of their code."""

import random
from pathlib import Path

import capsule
import firmware_volume as fv

BUILD = Path(__file__).resolve().parents[3] / "build"


def good_capsule() -> Path:
    """The build's signed capsule of a newer version."""
    found = sorted((BUILD / "update").glob("*.CAP"))
    assert found, "build/update holds no capsule: build first (cmake --build build)"
    return found[-1]


def refused_capsules(model: str) -> dict:
    """{kind: image} of the images to refuse, in the order the tests offer them: junk, the good capsule cut in half,
    a signed capsule whose flash driver is an empty section, the good capsule with one byte changed, and a signed
    capsule of another board."""
    good = good_capsule().read_bytes()
    key = capsule.load_key(BUILD / "keys" / "flash_signing.pem")
    driver = (BUILD / "generated" / "flash" / "flash_driver.ffs").read_bytes()
    zero_section = fv.firmware_file(capsule.FLASH_DRIVER_FILE_GUID, 0x02, [b"\0\0\0\x10"])
    changed = bytearray(good)
    changed[len(good) - 100] ^= 0x01  # in the volume's free space: the driver is still found
    return {
        "JUNK": random.Random(9).randbytes(65536),
        "TRUNCATED": good[: len(good) // 2],
        "ZERO": capsule.capsule(key, model, "9.99", "01/01/2030", [zero_section]),
        "CHANGED": bytes(changed),
        "OTHER": capsule.capsule(key, "VALEX-X570-PRO", "9.99", "01/01/2030", [driver]),
    }
