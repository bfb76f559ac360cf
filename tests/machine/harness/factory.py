"""Starts test machines from snapshots.

A machine is booted once without the firmware volume: OVMF starts, the board's option ROM writes its first log line
and waits for opt/fv in fw_cfg. That moment is saved with QMP's migrate, and every test then goes on from it with
the volume present, in well under a second instead of a full boot. A snapshot is named by a hash of what it
holds (QEMU, OVMF, the board ROM, the starting variables and the device list), so a new board or device list
makes a new one and a new volume does not. Parallel test processes build each snapshot once, under a file lock.
"""

import fcntl
import hashlib
import os
import shutil
import struct
import tempfile
import uuid
import time
from pathlib import Path

from machine import images, qemu, state

from harness.machine import DEFAULT_TIMEOUT, Machine, MachineError

# The board writes its first line before it waits for the volume.
READY_PATTERN = rb"^.+\n"
KEPT_SNAPSHOTS = 6
UNUSED_SECONDS = 3600


class MachineFactory:
    def __init__(self, rom, fv, snapshots, accel="tcg", cpu="EPYC"):
        self.rom = Path(rom)
        self.fv = Path(fv)
        self.snapshots = Path(snapshots)
        self.accel = accel
        self.cpu = cpu
        self.snapshots.mkdir(parents=True, exist_ok=True)

    def _config(self, folder, socket_folder, usb, disk, flash, extra, netdev=qemu.USER_NETDEV):
        files = qemu.MachineFiles.in_folder(folder, qmp=Path(socket_folder) / "qmp.sock", usb=usb, disk=disk,
                                            flash=flash)
        return qemu.MachineConfig(rom=self.rom, files=files, accel=self.accel, cpu=self.cpu, extra=list(extra),
                                  netdev=netdev)

    def start(self, folder, *, variables=None, usb_files=None, usb=True, disk=False, flash=True, fv=None,
              extra=(), from_snapshot=True, artifacts=None, set_variables=None, netdev=qemu.USER_NETDEV):
        """A running machine in `folder`. `variables` is a starting vars.fd (bytes or path, default OVMF's),
        `usb_files` the stick's files, `fv` a volume other than the build's. `set_variables` are (name, guid,
        attributes, bytes) that the board sets before the driver starts (bytes None or empty deletes), on top of
        the snapshot's store, so they need no snapshot of their own; a callable gets the disk's path and returns them."""
        folder = Path(folder)
        folder.mkdir(parents=True, exist_ok=True)
        socket_folder = tempfile.mkdtemp(prefix="kova-qmp-", dir="/tmp")  # Unix socket paths are short
        config = self._config(folder, socket_folder, usb, disk, flash, extra, netdev)
        starting_vars = _bytes(variables) if variables is not None else qemu.OVMF_VARS.read_bytes()
        snapshot = None
        if from_snapshot:
            snapshot = self.snapshot(config, starting_vars)
            # The restored flash device holds the variables as they were when the snapshot was taken.
            shutil.copyfile(snapshot.with_suffix(".vars.fd"), config.files.vars)
        else:
            config.files.vars.write_bytes(starting_vars)
        self._prepare_disks(config.files, usb_files)
        volume = Path(fv) if fv else self.fv

        def fill_flash(_=None):
            if config.files.flash:
                state.update_flash(folder, volume, always=True)

        if not snapshot:
            fill_flash()
        config.fv = volume
        if callable(set_variables):
            set_variables = set_variables(config.files.disk)
        if set_variables:
            config.variables_file = folder / "set_variables.bin"
            config.variables_file.write_bytes(machine_variables(set_variables))
        config.incoming = snapshot is not None
        # A restore brings back the flash chip as it was in the snapshot, so the volume goes in after it.
        return Machine(config, artifacts=artifacts or folder, snapshot=snapshot, before_run=fill_flash,
                       scratch=socket_folder)

    def _prepare_disks(self, files, usb_files):
        if files.usb:
            images.make_usb_image(files.usb, usb_files)
        if files.flash:
            state.new_flash(files.flash)
        if files.disk:
            # Named by its user space, so that a changed one makes a new disk.
            template = self.snapshots / f"disk-{hashlib.sha256(images.initramfs()).hexdigest()[:16]}.img"
            with _locked(self.snapshots / "disk.lock"):
                if not template.exists():
                    images.make_boot_disk(self.snapshots / "disk.part", progress=lambda _: None)
                    os.replace(self.snapshots / "disk.part", template)
            shutil.copyfile(template, files.disk)

    def snapshot(self, config, starting_vars):
        """The snapshot for this device list and these starting variables, made when it is missing."""
        key = config.snapshot_key(starting_vars)
        path = self.snapshots / f"{key}.snap"
        with _locked(self.snapshots / f"{key}.lock"):
            if not path.exists():
                self._make_snapshot(config, starting_vars, path)
                self._prune()
            os.utime(path)
        return path

    def _prune(self):
        """Removes snapshots beyond the most recent few that nobody used for an hour (old builds' ones)."""
        by_use = sorted(self.snapshots.glob("*.snap"), key=lambda p: p.stat().st_mtime, reverse=True)
        for old in by_use[KEPT_SNAPSHOTS:]:
            if time.time() - old.stat().st_mtime > UNUSED_SECONDS:
                for suffix in (".snap", ".vars.fd", ".lock"):
                    old.with_suffix(suffix).unlink(missing_ok=True)

    def _make_snapshot(self, template, starting_vars, path):
        with tempfile.TemporaryDirectory(prefix="kova-snap-", dir="/tmp") as folder:
            f = template.files
            config = self._config(folder, folder, bool(f.usb), bool(f.disk), bool(f.flash), template.extra,
                                  template.netdev)
            config.files.vars.write_bytes(starting_vars)
            self._prepare_disks(config.files, None)
            machine = Machine(config)  # its socket is in `folder`, which goes when the snapshot is made
            try:
                machine.wait_for_log(READY_PATTERN)
                part = path.with_suffix(".part")
                machine.qmp.command("migrate", uri=f"exec:cat > {part}")
                machine.wait_until(lambda: _migration_done(machine), "the snapshot to be written",
                                   DEFAULT_TIMEOUT)
            finally:
                machine.shutdown()
            shutil.copyfile(config.files.vars, path.with_suffix(".vars.fd"))
            os.replace(part, path)


def machine_variables(entries):
    """The board's opt/kova/variables file for (name, guid, attributes, bytes) entries."""
    out = bytearray()
    for name, guid, attributes, data in entries:
        encoded = name.encode("utf-16le")
        data = bytes(data or b"")
        out += struct.pack("<I", attributes) + uuid.UUID(guid).bytes_le
        out += struct.pack("<HI", len(name), len(data)) + encoded + data
    return bytes(out)


def _migration_done(machine):
    status = machine.qmp.command("query-migrate").get("status")
    if status in ("failed", "cancelled"):
        raise MachineError(f"the snapshot failed: {status}")
    return status == "completed"


def _bytes(value):
    return bytes(value) if isinstance(value, (bytes, bytearray)) else Path(value).read_bytes()


class _locked:
    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self.file = open(self.path, "w")
        fcntl.flock(self.file, fcntl.LOCK_EX)

    def __exit__(self, *_):
        fcntl.flock(self.file, fcntl.LOCK_UN)
        self.file.close()
