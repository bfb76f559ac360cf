"""The folder that keeps one machine between runs.

It holds the variables (vars.fd, where the settings live), the flash chip (flash.bin), the USB stick (usb.img), the
hard disk (disk.img), the firmware's log (log.txt) and the serial port (serial.txt). A rebuilt firmware reaches the
machine without touching vars.fd: the volume is passed in afresh at each start and written into the flash chip
whenever the build changed it.
"""

import hashlib
import shutil
import struct
from pathlib import Path

from machine import images, load_options, qemu, variables

# The OS-indication bit that asks the firmware to open its setup at the next start.
BOOT_TO_SETUP = 0x1

KEPT_FILES = ("vars.fd", "flash.bin", "flash.fv.sha256", "usb.img", "disk.img", "log.txt", "serial.txt", "qmp.sock")


def clear(folder):
    """Removes the machine's own files, and nothing else that the folder may hold."""
    for name in KEPT_FILES:
        (Path(folder) / name).unlink(missing_ok=True)


def new_flash(path):
    with open(path, "wb") as flash:
        flash.write(b"\xff" * qemu.FLASH_SIZE)


def update_flash(folder, fv, always=False):
    """Writes the build's volume at the start of the flash chip when it differs from the one written last."""
    folder = Path(folder)
    volume = Path(fv).read_bytes()
    if len(volume) > qemu.FLASH_SIZE:
        raise SystemExit(f"The firmware volume ({len(volume)} bytes) does not fit the {qemu.FLASH_SIZE}-byte flash chip")
    digest = hashlib.sha256(volume).hexdigest()
    stamp = folder / "flash.fv.sha256"
    if not always and stamp.exists() and stamp.read_text().strip() == digest:
        return False
    with open(folder / "flash.bin", "r+b") as flash:
        flash.write(volume)
    stamp.write_text(digest + "\n")
    return True


def sample_capsules(fv):
    """The build's signed capsules of a newer firmware, beside its volume, for a new machine's USB stick."""
    if not fv:
        return {}
    return {path.name: path for path in sorted(Path(fv).parent.glob("update/*.CAP"))}


def prepare(folder, fv=None, fresh=False, qmp=None, progress=print):
    """Makes whatever the folder lacks and returns its files."""
    folder = Path(folder)
    if fresh:
        clear(folder)
    folder.mkdir(parents=True, exist_ok=True)
    files = qemu.MachineFiles.in_folder(folder, qmp=qmp)
    new_machine = not files.vars.exists()
    if new_machine:
        shutil.copyfile(qemu.OVMF_VARS, files.vars)
    if not files.flash.exists():
        new_flash(files.flash)
    if fv:
        update_flash(folder, fv)
    if not files.usb.exists():
        images.make_usb_image(files.usb, sample_capsules(fv))
    if not files.disk.exists():
        progress("==> Making the hard disk (GPT, systemd-boot)")
        images.make_boot_disk(files.disk, progress)
    if new_machine:
        first_start(files)
    return files


def first_start(files):
    """A new machine comes as a board maker would ship it: a boot option for the loader on its disk, and the request
    to open setup at the first start (the firmware clears it), so that the first screen is setup and the machine
    boots its disk from then on."""
    loader = load_options.hard_drive_node(files.disk) + load_options.file_node("\\EFI\\BOOT\\BOOTX64.EFI")
    variables.write_variable(files.vars, "Boot0001",
                             load_options.load_option("Debian GNU/Linux", loader + load_options.END))
    variables.write_variable(files.vars, "BootOrder", load_options.order(1))
    variables.write_variable(files.vars, "OsIndications", struct.pack("<Q", BOOT_TO_SETUP))
