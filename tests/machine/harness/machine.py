"""One running test machine: its QMP connection, its log, its serial port, its input devices and its screen.

Every wait watches two things besides its own condition: the serial port, where a CPU exception dumps its
registers before the firmware hangs (so the test fails at once instead of at its deadline), and the QEMU process.
"""

import os
import re
import shutil
import subprocess
import time
from pathlib import Path

from machine import variables as variable_store
from machine.qmp import Qmp

from harness import keys
from harness.screen import Screen

TIMEOUT_SCALE = float(os.environ.get("KOVA_TIMEOUT_SCALE", "1"))
# TCG on a busy host runs at half speed or less: deadlines are generous and only bound a hang.
DEFAULT_TIMEOUT = 60.0 * TIMEOUT_SCALE
POLL_SECONDS = 0.05
EXCEPTION_MARK = b"!!!! X64 Exception"
TABLET_RANGE = 0x7FFF
KEY_HOLD_MS = 30


def load_scale():
    """How much longer than on an idle host a deadline must be: on a host with more runnable work than cores the
    machine gets a share of a core, and its deadlines stretch by the same factor."""
    try:
        return max(1.0, os.getloadavg()[0] / (os.cpu_count() or 1))
    except OSError:
        return 1.0


class MachineError(AssertionError):
    pass


class MachineCrashed(MachineError):
    """The firmware took a CPU exception."""


class MachineExited(MachineError):
    """QEMU ended while a test still waited on it."""


class Machine:
    def __init__(self, config, artifacts=None, snapshot=None, before_run=None, scratch=None):
        """Starts QEMU. With a snapshot (`config.incoming` set) the machine goes on from it, once `before_run`
        has been called on the restored, still paused machine. `scratch`, a folder of the machine's own (its
        socket's, say), is removed at shutdown."""
        self.config = config
        self.scratch = scratch
        self.files = config.files
        self.artifacts = Path(artifacts) if artifacts else self.files.log.parent
        self.screen_size = (1024, 768)
        self._stderr = open(self.files.log.parent / "qemu-stderr.txt", "w+")
        self.process = subprocess.Popen(config.command_line(), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self._stderr)
        try:
            self.qmp = Qmp(self.files.qmp, timeout=DEFAULT_TIMEOUT, alive=lambda: self.process.poll() is None)
        except Exception:
            self.kill()
            raise MachineExited(f"QEMU did not open QMP:\n{self.stderr()}")
        if snapshot:
            self._restore(snapshot, before_run)

    def _restore(self, snapshot, before_run):
        self.qmp.command("migrate-incoming", uri=f"exec:cat {snapshot}")
        self.wait_until(lambda: self.qmp.command("query-migrate").get("status") == "completed",
                        "the snapshot to be loaded")
        if before_run:
            before_run(self)
        self.qmp.command("cont")

    # --- state -------------------------------------------------------------------------------------------------

    def stderr(self):
        """What QEMU said, less the CPU features that TCG lacks (it names each, and none matters)."""
        self._stderr.flush()
        lines = Path(self._stderr.name).read_text(errors="replace").splitlines(keepends=True)
        return "".join(line for line in lines if "TCG doesn't support requested feature" not in line)

    def log_bytes(self):
        return self.files.log.read_bytes() if self.files.log.exists() else b""

    def log(self):
        """The firmware's log so far, as text."""
        return self.log_bytes().decode("utf-8", errors="replace")

    def serial(self):
        return self.files.serial.read_bytes() if self.files.serial.exists() else b""

    def check_crash(self):
        """Raises when the firmware took a CPU exception."""
        serial = self.serial()
        if EXCEPTION_MARK in serial:
            dump = serial[serial.index(EXCEPTION_MARK):].decode(errors="replace")
            raise MachineCrashed(f"the firmware took a CPU exception:\n{dump}\n--- log ---\n{self.log()[-3000:]}")

    def check(self):
        """Raises when the firmware took an exception or QEMU ended."""
        self.check_crash()
        if self.process.poll() is not None:
            raise MachineExited(f"QEMU ended with status {self.process.returncode}:\n{self.stderr()[-3000:]}"
                                f"\n--- log ---\n{self.log()[-3000:]}")

    def variables(self):
        """{(guid, name): (attributes, data)} of the variables in vars.fd as the firmware last wrote them."""
        return variable_store.read_vars(self.files.vars)

    def variable(self, name, guid=variable_store.GLOBAL_VARIABLE):
        """A variable's data, or None."""
        return variable_store.read_variable(self.files.vars, name, guid)

    # --- waiting -----------------------------------------------------------------------------------------------

    def wait_until(self, condition, description, timeout=DEFAULT_TIMEOUT):
        """Polls `condition` until it returns something true, and returns that. The deadline stretches with the
        host's load (`load_scale`)."""
        timeout *= load_scale()
        deadline = time.monotonic() + timeout
        while True:
            # The condition comes first: a machine that has ended may have written what we wait for on its way out.
            result = condition()
            if result:
                return result
            self.check()
            if time.monotonic() > deadline:
                raise MachineError(f"gave up after {timeout:.0f} s waiting for {description}"
                                   f"\n--- processor ---\n{self.processor_state()}\n--- log ---\n{self.log()[-3000:]}")
            time.sleep(POLL_SECONDS)

    def processor_state(self):
        """Where the processor is, for a machine that hangs: its registers as QEMU's monitor shows them."""
        try:
            registers = self.qmp.command("human-monitor-command", **{"command-line": "info registers"})
        except Exception as error:
            return f"(not available: {error})"
        return "\n".join(line for line in registers.splitlines() if line.startswith(("RAX", "RSI", "R8", "R12", "RIP", "CR0")))

    def log_mark(self):
        """A place in the log; waits given it look only at what came after."""
        return len(self.log_bytes())

    def wait_for_log(self, pattern, timeout=DEFAULT_TIMEOUT, after=0):
        """Waits for a log line matching the regular expression and returns its match."""
        expression = re.compile(pattern.encode() if isinstance(pattern, str) else pattern, re.MULTILINE)

        def found():
            # Only whole lines: a line being written is matched once it is complete.
            text = self.log_bytes()[after:]
            return expression.search(text[:text.rfind(b"\n") + 1])

        return self.wait_until(found, f"a log line matching {expression.pattern!r}", timeout)

    def wait_for_screen(self, condition, description, timeout=DEFAULT_TIMEOUT):
        """Waits until `condition(screen)` holds for a fresh screenshot; returns that screen."""
        def holds():
            screen = self.screenshot()
            return screen if condition(screen) else None

        return self.wait_until(holds, description, timeout)

    def wait_for_still_screen(self, condition, description, box=None, timeout=DEFAULT_TIMEOUT, witness=None):
        """Waits until `condition(screen)` holds for two screenshots in a row that are alike (within `box`, when
        given): a page that slides or fades in has reached its place. Returns the later screen.

        On a busy host the firmware may draw no frame at all between two screenshots, so that a slide seems to stand
        half-way. `witness` is a part of the screen outside `box` that the firmware redraws by itself (the frame's
        clock, which setup's main loop redraws every second): then `box` must stay alike while the witness changes
        twice. The first change shows a frame being drawn, in which an animation that advances with every frame
        moves; the second shows that frame copied to the screen whole, since the firmware draws one frame after the
        other."""
        reference = {}

        def still(screen):
            shown = screen.crop(box) if box else screen
            drawn = screen.crop(witness) if witness else None
            if not condition(screen):
                reference.clear()
                return False
            if not reference or shown.differing_pixels(reference["shown"]) > 0:
                reference.update(shown=shown, drawn=drawn, frames=0)
                return False
            if not witness:
                return True
            if drawn.differing_pixels(reference["drawn"]) > 0:
                reference.update(drawn=drawn, frames=reference["frames"] + 1)
            return reference["frames"] >= 2

        return self.wait_for_screen(still, description, timeout)

    def wait_exit(self, timeout=DEFAULT_TIMEOUT):
        """Waits for the firmware to end QEMU; returns QEMU's exit status."""
        timeout *= load_scale()
        deadline = time.monotonic() + timeout
        while self.process.poll() is None:
            self.check_crash()
            if time.monotonic() > deadline:
                raise MachineError(f"QEMU still runs after {timeout:.0f} s\n--- log ---\n{self.log()[-3000:]}")
            time.sleep(POLL_SECONDS)
        self.qmp.close()
        return self.process.returncode

    # --- input -------------------------------------------------------------------------------------------------

    def press(self, *chord, hold_ms=KEY_HOLD_MS):
        """Presses keys together and lets them go: press("f8"), press("ctrl", "alt", "delete")."""
        self.check()
        self.qmp.command("send-key", keys=keys.key_events(chord), **{"hold-time": hold_ms})

    def type_text(self, text):
        for character in text:
            self.press(*keys.chord_for_character(character))

    def _axis(self, value, extent):
        return round(max(0, min(value, extent - 1)) * TABLET_RANGE / max(1, extent - 1))

    def move_pointer(self, x, y):
        """Puts the tablet's pointer on screen pixel (x, y) of a screen of `screen_size`."""
        width, height = self.screen_size
        self.qmp.command("input-send-event", events=[
            {"type": "abs", "data": {"axis": "x", "value": self._axis(x, width)}},
            {"type": "abs", "data": {"axis": "y", "value": self._axis(y, height)}}])

    def button(self, button, down):
        self.qmp.command("input-send-event", events=[{"type": "btn", "data": {"button": button, "down": down}}])

    def click(self, x=None, y=None, button="left"):
        if x is not None:
            self.move_pointer(x, y)
        self.button(button, True)
        self.button(button, False)

    def wheel(self, steps):
        """Turns the wheel: positive steps up, negative down."""
        name = "wheel-up" if steps > 0 else "wheel-down"
        for _ in range(abs(steps)):
            self.button(name, True)
            self.button(name, False)

    # --- screen and power --------------------------------------------------------------------------------------

    def screenshot(self, path=None, check=True):
        """The screen now, saved as PNG (in the machine's folder unless `path` says otherwise)."""
        if check:
            self.check()
        path = Path(path) if path else self.files.log.parent / "screen.png"
        self.qmp.command("screendump", filename=str(path), format="png")
        return Screen.open(path)

    def reset(self):
        """A hardware reset; the next start of the firmware is a full boot."""
        self.qmp.command("system_reset")

    def shutdown(self, timeout=20.0):
        """Ends QEMU and waits for it; the state folder stays for inspection."""
        if self.process.poll() is None:
            try:
                self.qmp.command("quit")
            except Exception:
                pass
            try:
                self.process.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.kill()
        self.qmp.close()
        self._stderr.close()
        if self.scratch:
            shutil.rmtree(self.scratch, ignore_errors=True)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
