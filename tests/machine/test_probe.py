"""The driver under the real firmware: dispatched from our volume by the board's option ROM, it draws with Skia at
its entry point and again when the board calls it back, and every frame equals the host's to the pixel."""
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import time
import uuid
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KOVA_BUILD", ROOT / "build"))
OVMF = Path("/usr/share/OVMF")
BOOT_TIMEOUT = 240  # TCG on a busy machine; the wait ends as soon as the line is there
FRAME_LINE = re.compile(r"kova-probe: (entry|shown) frame ([0-9a-f]{16})")

sys.path.insert(0, str(ROOT / "tools"))
import firmware_volume  # noqa: E402


class Machine:
    """One QEMU with OVMF, the board's ROM and a volume from fw_cfg; its debug port goes to log.txt. A shutdown
    stops the machine without ending QEMU, so that its screen can still be read."""

    def __init__(self, folder: Path, volume: Path, extra: tuple[str, ...] = ()):
        self.folder = folder
        self.log = folder / "log.txt"
        self.serial = folder / "serial.txt"
        self.qmp_path = folder / "qmp.sock"
        shutil.copy(OVMF / "OVMF_VARS_4M.fd", folder / "vars.fd")
        self.started = time.monotonic()
        self.process = subprocess.Popen([
            "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-cpu", "EPYC", "-m", "512", "-nodefaults",
            "-nic", "none", "-display", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF / 'OVMF_CODE_4M.fd'}",
            "-drive", f"if=pflash,format=raw,file={folder / 'vars.fd'}",
            "-device", "VGA", "-device", "mc146818rtc,iobase=0x72,irq=5",
            "-device", "qemu-xhci", "-device", "usb-tablet",
            "-netdev", "user,id=n,restrict=on", "-device", "virtio-net-pci,netdev=n,romfile=",
            "-device", f"pci-testdev,addr=0x1e,romfile={BUILD / 'board.rom'}",
            "-fw_cfg", f"name=opt/fv,file={volume}",
            "-chardev", f"file,id=log,path={self.log}", "-device", "isa-debugcon,iobase=0xe9,chardev=log",
            "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-serial", f"file:{self.serial}",
            "-qmp", f"unix:{self.qmp_path},server=on,wait=off", "-no-shutdown", *extra,
        ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=(folder / "qemu-stderr.txt").open("wb"))

    def text(self) -> str:
        return self.log.read_text(errors="replace") if self.log.exists() else ""

    def wait_for(self, pattern: str) -> re.Match:
        deadline = time.monotonic() + BOOT_TIMEOUT
        while time.monotonic() < deadline:
            if match := re.search(pattern, self.text()):
                return match
            if self.serial.exists() and "X64 Exception" in self.serial.read_text(errors="replace"):
                pytest.fail("processor exception:\n" + self.serial.read_text(errors="replace")[-2000:])
            if self.process.poll() is not None:
                pytest.fail(f"QEMU ended ({self.process.returncode}) before {pattern!r}:\n{self.text()}")
            time.sleep(0.05)
        pytest.fail(f"no {pattern!r} in the log:\n{self.text()}")

    def qmp(self, command: str, **arguments) -> dict:
        with socket.socket(socket.AF_UNIX) as s:
            s.connect(str(self.qmp_path))
            stream = s.makefile("rw")
            stream.readline()
            for message in ({"execute": "qmp_capabilities"}, {"execute": command, "arguments": arguments}):
                stream.write(json.dumps(message) + "\n")
                stream.flush()
                while "event" in (reply := json.loads(stream.readline())):
                    pass
                assert "error" not in reply, reply
            return reply["return"]

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()


@pytest.fixture
def start(tmp_path):
    for f in ("board.rom", "kova.fv", "probe.fv", "kova_probe_frame"):
        assert (BUILD / f).exists(), f"build {f} first (cmake --build build)"
    machines = []

    def starter(volume: Path) -> Machine:
        machines.append(Machine(tmp_path, volume))
        return machines[-1]

    yield starter
    for m in machines:
        m.stop()


def read_ppm(path: Path) -> tuple[int, int, bytes]:
    data = path.read_bytes()
    magic, width, height, depth, pixels = data.split(maxsplit=4)
    assert (magic, depth) == (b"P6", b"255")
    return int(width), int(height), pixels


def test_frames_drawn_in_the_driver_equal_the_hosts(start, tmp_path):
    host = subprocess.run([BUILD / "kova_probe_frame", tmp_path / "host.ppm"], capture_output=True, text=True,
                          check=True)
    host_hash = host.stdout.strip()

    machine = start(BUILD / "probe.fv")
    machine.wait_for(r"kova-probe: shown frame")
    print(f"first frame {time.monotonic() - machine.started:.1f} s after QEMU started")
    log = machine.text()
    assert "kova-probe: package list of" in log, log
    frames = dict(FRAME_LINE.findall(log))
    assert frames == {"entry": host_hash, "shown": host_hash}, log
    # The board's call came after the driver's entry point had returned.
    assert log.index("kova-board: dispatch") < log.index("kova-probe: shown frame")

    machine.qmp("screendump", filename=str(tmp_path / "screen.ppm"))
    assert read_ppm(tmp_path / "screen.ppm") == read_ppm(tmp_path / "host.ppm")


def test_driver_file_holds_its_blob_behind_a_foreign_section_of_the_same_type():
    volume = (BUILD / "kova.fv").read_bytes()
    header_length, = struct.unpack_from("<H", volume, 48)
    file_size = int.from_bytes(volume[header_length + 20:header_length + 23], "little")
    assert volume[header_length + 18] == 0x07  # a driver
    kinds, offset, end = [], header_length + 24, header_length + file_size
    while offset < end:
        size = int.from_bytes(volume[offset:offset + 3], "little")
        kinds.append((volume[offset + 3], volume[offset + 4:offset + 20] if volume[offset + 3] == 0x18 else b""))
        offset = (offset + size + 3) & ~3
    blob = uuid.UUID("FE612B72-203C-47B1-8560-A66D946EB371").bytes_le
    assert [k for k, _ in kinds] == [0x13, 0x10, 0x18, 0x18]
    assert kinds[2][1] != blob and kinds[3][1] == blob


def test_board_ends_the_machine_when_no_driver_offers_a_front_end(start, tmp_path):
    empty = tmp_path / "empty.fv"
    empty.write_bytes(firmware_volume.volume([]))
    machine = start(empty)
    machine.wait_for(r"kova-board: no front end")
    assert machine.process.wait(timeout=BOOT_TIMEOUT) == 3  # isa-debug-exit: 2 * 1 + 1

