"""The updater's flash steps under OVMF, with the board's flash service and a flash chip: refused capsules change
nothing and run none of their code; the build's signed capsule of a newer version is validated and programmed by
the flash driver from inside it (found through a nested volume, a GUID-defined and an LZMA section), and the
machine then starts from the flash chip with the new version."""
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
sys.path.insert(0, str(ROOT / "tools"))
import capsule  # noqa: E402
from harness.capsules import good_capsule, refused_capsules  # noqa: E402

MODEL = "VALEX-B100M-K"
TIMEOUT = 240
NOT_FOUND = 0x800000000000000E
BAD_BUFFER_SIZE = 0x8000000000000004
SECURITY_VIOLATION = 0x800000000000001A


def stick_files() -> dict:
    refused = {f"{kind}.CAP": image for kind, image in refused_capsules(MODEL).items()}
    return {**refused, "GOOD.CAP": good_capsule().read_bytes()}


def results(log: str) -> dict:
    lines = {}
    for line in log.splitlines():
        words = line.split()
        if line.startswith("flash: ") and len(words) >= 8 and words[2] == "load":
            lines[words[1]] = (int(words[3], 16), int(words[5], 16), int(words[7]))
    return lines


def test_refused_capsules_change_nothing_and_a_good_one_starts_the_new_version(start_machine):
    for built in ("flash_app.fv", "board.rom"):
        assert (BUILD / built).exists(), f"build/{built} is missing: build first (cmake --build build)"
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    machine = start_machine(usb_files=stick_files(), fv=BUILD / "flash_app.fv")
    machine.wait_for_log(r"^kova-board: firmware: " + MODEL + r" 1\.00 ", timeout=TIMEOUT)
    machine.wait_for_log(r"^flash: programmed (\w+)", timeout=TIMEOUT)
    log = machine.log()
    print(log[-5000:])
    got = results(log)
    assert got["JUNK.CAP"][0] == NOT_FOUND
    assert got["TRUNCATED.CAP"][0] == BAD_BUFFER_SIZE
    assert got["ZERO.CAP"][0] == NOT_FOUND
    assert got["CHANGED.CAP"][0] == SECURITY_VIOLATION
    assert got["OTHER.CAP"][0] == SECURITY_VIOLATION
    assert all(services == 1 for _, _, services in got.values())
    # None of the refused images' code ran: the only driver started from an image is the good one's.
    refused = log[: log.index("\n", log.index("flash: OTHER.CAP")) + 1]
    assert "flash driver of a new image started" not in refused
    assert "kova-board: flash driver of a new image started" in log
    assert got["GOOD.CAP"][:2] == (0, 0)
    assert f"flash: selected model {MODEL} version {version} " in log
    assert "flash: processing" in log
    assert "flash: programmed 0 error ''" in log
    assert f"kova-board: flash programmed by the image's service: {MODEL} {version} " in log

    # The reset starts the machine from the flash chip, with the new firmware.
    mark = machine.log_mark()
    machine.wait_for_log(r"^kova-board: volume of \d+ bytes from the flash chip$", timeout=TIMEOUT, after=mark)
    machine.wait_for_log(r"^kova-board: firmware: " + MODEL + " " + version.replace(".", r"\.") + " ",
                         timeout=TIMEOUT, after=mark)
    flash = machine.files.flash.read_bytes()
    volume = good.read_bytes()[capsule.HEADER_SIZE:]
    assert flash[: len(volume)] == volume
