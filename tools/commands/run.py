"""./run: builds the firmware and starts the machine that keeps its settings in a folder."""

import os
import subprocess
import sys
import threading
from pathlib import Path

from host import build, packages
from machine import accel, qemu, state
from machine.qmp import Qmp, QmpError

HELP = """\
Usage: ./run [--state DIR] [--fresh] [--headless] [--qmp SOCKET] [-- QEMU-ARGUMENTS]

Builds Kova Setup and starts it on the test machine (QEMU with OVMF). Installs the Debian packages it lacks.

  --state DIR    keep the machine in DIR (default build/machine): vars.fd holds the settings, flash.bin the flash
                 chip, usb.img the USB stick and disk.img the hard disk (FAT volumes that mtools opens); log.txt is
                 the firmware's log and serial.txt the serial port. A rebuilt firmware is taken up at the next start
                 and the settings stay.
  --fresh        start from new contents of DIR, as a machine that was never started
  --headless     never open a window: show the screen over VNC on loopback
  --qmp SOCKET   put the QMP control socket at SOCKET (default DIR/qmp.sock)
  --             pass what follows to QEMU as it stands
  -h, --help     show this

The screen opens in a window when there is a display, otherwise it is served over VNC on 127.0.0.1 and the
address is printed. KVM is used when it works here, software emulation otherwise. The network card reaches
nothing outside the machine. Ending QEMU (closing the window, Ctrl+C, or a shutdown from the firmware) stops it."""


class UsageError(Exception):
    pass


def parse(argv):
    options = {"state": build.BUILD / "machine", "fresh": False, "headless": False, "qmp": None, "extra": []}
    args = list(argv)
    while args:
        arg = args.pop(0)
        if arg == "--":
            options["extra"] = args
            break
        if arg in ("-h", "--help"):
            options["help"] = True
        elif arg in ("--fresh", "--headless"):
            options[arg[2:]] = True
        elif arg.split("=", 1)[0] in ("--state", "--qmp"):
            name, _, value = arg.partition("=")
            if not value:
                if not args:
                    raise UsageError(f"{name} needs a value")
                value = args.pop(0)
            options[name[2:]] = Path(value).absolute()
        else:
            raise UsageError(f"unknown option '{arg}'")
    return options


def _has_display():
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


def _pass_stderr(stream):
    # TCG names each CPU feature of the model that it lacks; none of them matters to the firmware.
    for line in stream:
        if "TCG doesn't support requested feature" not in line:
            sys.stderr.write(line)


def _announce_vnc(qmp_path, process):
    error = None
    for _ in range(3):  # QMP serves one client at a time: someone else may hold it for a moment
        try:
            with Qmp(qmp_path, timeout=20, alive=lambda: process.poll() is None) as qmp:
                port = qmp.command("query-vnc").get("service")
            break
        except (QmpError, OSError) as failure:
            error = failure
            if process.poll() is not None:
                return
    else:
        print(f"Could not ask QEMU for its VNC address: {error}")
        return
    print(f"The screen is served over VNC on 127.0.0.1:{port}. Connect with:  vncviewer 127.0.0.1:{port}\n"
          f"  (package tigervnc-viewer; from another computer first run  ssh -L {port}:127.0.0.1:{port} THIS-HOST\n"
          f"  and point the viewer at localhost:{port})", flush=True)


def main(argv):
    try:
        options = parse(argv)
    except UsageError as error:
        print(f"run: {error}; './run --help' lists the options", file=sys.stderr)
        return 2
    if options.get("help"):
        print(HELP)
        return 0

    window = _has_display() and not options["headless"]
    packages.ensure(packages.BUILD + packages.MACHINE + (packages.WINDOW if window else []), "./run")
    if not build.configure_and_build():
        print("run: the build failed", file=sys.stderr)
        return 1
    build.require_outputs("board.rom", "kova.fv")

    files = state.prepare(options["state"], fv=build.BUILD / "kova.fv", fresh=options["fresh"], qmp=options["qmp"])
    files.qmp.unlink(missing_ok=True)
    accelerator, cpu = accel.accelerator()
    display = ["-display", "gtk"] if window else ["-display", "none", "-vnc", "127.0.0.1:0,to=99"]
    config = qemu.MachineConfig(rom=build.BUILD / "board.rom", fv=build.BUILD / "kova.fv", files=files,
                                accel=accelerator, cpu=cpu, display=display, extra=options["extra"])
    print(f"==> Starting the machine in {options['state']} ({accelerator.upper()}); its log is {files.log}",
          flush=True)
    process = subprocess.Popen(config.command_line(), stderr=subprocess.PIPE, text=True)
    threading.Thread(target=_pass_stderr, args=(process.stderr,), daemon=True).start()
    if not window:
        _announce_vnc(files.qmp, process)
    try:
        return process.wait()
    except KeyboardInterrupt:
        process.terminate()
        return process.wait()
