"""Chooses the accelerator: KVM when it really runs guest code here, TCG otherwise."""

import functools
import os
import subprocess
import tempfile
import time
from pathlib import Path

# A 64 KiB firmware whose reset vector runs one x87 instruction and leaves through the debug-exit port with 1,
# which QEMU turns into exit status 3. Some nested hosts open /dev/kvm and create a machine but cannot run
# such code, so only a guest that gets this far counts.
_RESET_VECTOR = 0xFFF0
_PROBE_CODE = bytes([0x9B, 0xDB, 0xE3,  # finit
                     0xB0, 0x01,  # mov al, 1
                     0xE6, 0xF4,  # out 0xf4, al
                     0xF4, 0xEB, 0xFE])  # hlt; jmp $
_PROBE_EXIT = 3
_PROBE_SECONDS = 10


@functools.cache

def kvm_usable():
    if os.environ.get("KOVA_ACCEL") in ("tcg", "kvm"):
        return os.environ["KOVA_ACCEL"] == "kvm"
    if not os.access("/dev/kvm", os.R_OK | os.W_OK):
        return False
    with tempfile.TemporaryDirectory(prefix="kova-kvm-") as folder:
        blob = bytearray(b"\xff" * 0x10000)
        blob[_RESET_VECTOR:_RESET_VECTOR + len(_PROBE_CODE)] = _PROBE_CODE
        firmware = Path(folder) / "probe.bin"
        firmware.write_bytes(blob)
        command = ["qemu-system-x86_64", "-machine", "q35", "-accel", "kvm", "-nodefaults", "-display", "none",
                   "-monitor", "none", "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-bios", str(firmware)]
        errors = Path(folder) / "stderr.txt"
        with open(errors, "w") as sink:
            process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=sink)
        # A KVM that cannot run the code says so and leaves QEMU waiting with the guest stopped.
        deadline = time.monotonic() + _PROBE_SECONDS
        while process.poll() is None:
            if time.monotonic() > deadline or "KVM internal error" in errors.read_text(errors="replace"):
                process.kill()
                process.wait()
                return False
            time.sleep(0.02)
        return process.returncode == _PROBE_EXIT


def accelerator():
    """`("kvm", cpu)` or `("tcg", cpu)`: the -accel value and the CPU model that goes with it."""
    if kvm_usable():
        return "kvm", "host"
    return "tcg", "EPYC"
