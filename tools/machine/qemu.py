"""The machine's QEMU command line.

A q35 machine with OVMF in two flash drives, the standard VGA, a second RTC at port 0x72 (the board keeps bytes in
its memory), xHCI with a tablet and a USB stick, a virtio NIC whose user network reaches nothing outside, the board
as a PCI option ROM in the last slot, the firmware volume in fw_cfg as opt/fv, the flash chip as an ivshmem BAR, the
log on debug port 0xE9, the debug-exit port at 0xF4 and QMP on a Unix socket.
"""

import dataclasses
import hashlib
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

OVMF_CODE = Path("/usr/share/OVMF/OVMF_CODE_4M.fd")
OVMF_VARS = Path("/usr/share/OVMF/OVMF_VARS_4M.fd")
QEMU = "qemu-system-x86_64"
FLASH_SIZE = 16 * 1024 * 1024
MEMORY_MB = 512

# The guest writes v to this port to end QEMU with status 2v+1.
DEBUG_EXIT_PORT = 0xF4
LOG_PORT = 0xE9


@dataclass(frozen=True)
class Ref:
    """A file on the command line. The snapshot key uses its role, so that two machines with the same devices over
    different folders share a snapshot."""
    role: str
    path: Path


@dataclass
class MachineFiles:
    """Where one machine keeps its files. A device whose file is None is left out."""
    vars: Path
    log: Path
    serial: Path
    qmp: Path
    usb: Path | None = None
    disk: Path | None = None
    flash: Path | None = None

    @classmethod
    def in_folder(cls, folder, qmp=None, usb=True, disk=True, flash=True):
        folder = Path(folder)
        return cls(vars=folder / "vars.fd", log=folder / "log.txt", serial=folder / "serial.txt",
                   qmp=Path(qmp) if qmp else folder / "qmp.sock", usb=folder / "usb.img" if usb else None,
                   disk=folder / "disk.img" if disk else None, flash=folder / "flash.bin" if flash else None)


# The network card's peer: QEMU's own network, which reaches nothing outside the machine. A test with peers of its
# own in a network namespace gives a tap there instead.
USER_NETDEV = "user,id=net,restrict=on"


@dataclass
class MachineConfig:
    rom: Path
    files: MachineFiles
    accel: str = "tcg"
    cpu: str = "EPYC"
    fv: Path | None = None  # None leaves opt/fv out: the board then waits for it (see snapshots)
    display: list = field(default_factory=lambda: ["-display", "none"])
    incoming: bool = False  # wait, paused, for a snapshot through QMP's migrate-incoming
    extra: list = field(default_factory=list)
    # Variables for the board to set before the driver starts (opt/kova/variables); handed over with the volume.
    variables_file: Path | None = None
    netdev: str = USER_NETDEV

    def arguments(self):
        """The command line with files as Refs."""
        f = self.files
        args = [QEMU, "-name", "Kova Setup", "-machine", "q35", "-accel", self.accel, "-cpu", self.cpu,
                "-m", str(MEMORY_MB), "-nodefaults", "-nic", "none", *self.display,
                "-drive", ("if=pflash,format=raw,readonly=on,file=", Ref("ovmf-code", OVMF_CODE)),
                "-drive", ("if=pflash,format=raw,file=", Ref("vars", f.vars)),
                "-device", "VGA",
                "-device", "mc146818rtc,iobase=0x72,irq=5",
                "-device", "qemu-xhci,id=xhci",
                "-device", "usb-tablet,bus=xhci.0"]
        if f.usb:
            args += ["-drive", ("if=none,id=usb,format=raw,file=", Ref("usb", f.usb)),
                     "-device", "usb-storage,bus=xhci.0,drive=usb,removable=on"]
        if f.disk:
            args += ["-drive", ("if=none,id=disk,format=raw,file=", Ref("disk", f.disk)),
                     "-device", "ide-hd,bus=ide.0,drive=disk"]
        if f.flash:
            args += ["-object", ("memory-backend-file,id=flash,share=on,size=16M,mem-path=", Ref("flash", f.flash)),
                     "-device", "ivshmem-plain,memdev=flash,master=on"]
        args += ["-netdev", self.netdev,
                 "-device", "virtio-net-pci,netdev=net,romfile=",
                 "-device", ("pci-testdev,addr=0x1e,romfile=", Ref("rom", self.rom))]
        if self.fv:
            args += ["-fw_cfg", ("name=opt/fv,file=", Ref("fv", self.fv))]
            if self.variables_file:
                args += ["-fw_cfg", ("name=opt/kova/variables,file=", Ref("variables", self.variables_file))]
        args += ["-chardev", ("file,id=log,path=", Ref("log", f.log)),
                 "-device", f"isa-debugcon,iobase={LOG_PORT:#x},chardev=log",
                 "-serial", ("file:", Ref("serial", f.serial)),
                 "-device", f"isa-debug-exit,iobase={DEBUG_EXIT_PORT:#x},iosize=4",
                 "-qmp", ("unix:", Ref("qmp", f.qmp), ",server=on,wait=off")]
        if self.incoming:
            args += ["-S", "-incoming", "defer"]
        return args + list(self.extra)

    def command_line(self):
        return [_render(a, lambda ref: str(ref.path)) for a in self.arguments()]

    def snapshot_key(self, vars_content):
        """What a snapshot of this machine depends on: QEMU, OVMF, the board ROM, the starting variables and the
        devices. The firmware volume is not part of it, since the board reads the volume only after the restore."""
        digest = hashlib.sha256()
        version = subprocess.run([QEMU, "--version"], capture_output=True, text=True).stdout
        digest.update(version.encode())
        for path in (OVMF_CODE, self.rom):
            digest.update(Path(path).read_bytes())
        digest.update(vars_content)
        plain = dataclasses.replace(self, fv=None, incoming=False, variables_file=None)
        for a in plain.arguments():
            digest.update(_render(a, lambda ref: f"<{ref.role}>").encode() + b"\0")
        return digest.hexdigest()[:16]


def _render(argument, show):
    if isinstance(argument, tuple):
        return "".join(show(p) if isinstance(p, Ref) else p for p in argument)
    if isinstance(argument, Ref):
        return show(argument)
    return argument
