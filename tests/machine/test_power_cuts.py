"""Power cuts in the middle of Save & Exit: the driver announces each variable write of a save on the debug log
("kova-setup: save writes NAME") just before it makes it, and the test ends QEMU at once when the n-th such line
stands, for writes spread over the whole save. Each time the machine then boots to setup, and every variable holds
the value it had before the save or the one that a save left that ran to its end. The log of the save's changes
("BiosEventLog") is written last, so it never tells of a save that was cut short."""
import fcntl
import os
import pickle
import re
import time
from contextlib import contextmanager

import pytest

from test_gui_dialogs import LOG_GUID, SETUP_GUID, SHOWN, dialog_shown, next_option, open_setup, to_boot

SAVE_WRITE = re.compile(rb"kova-setup: save writes (.+)\n")
LOG = (LOG_GUID, "BiosEventLog")
SETUP = (SETUP_GUID, "Setup")
# Where in the save the cuts fall, as shares of its writes; KOVA_POWER_CUTS=all cuts at each write in turn.
CUT_SHARES = (0.0, 0.25, 0.5, 0.75, 0.9, 1.0)
EVERY_WRITE = os.environ.get("KOVA_POWER_CUTS") == "all"
KILL_POLL_SECONDS = 0.001


def save_writes(machine):
    return [m.group(1).decode() for m in SAVE_WRITE.finditer(machine.log_bytes())]


def comparable(variables):
    """The variables with the log's time stamp left out: two saves made at other times log the same lines."""
    out = {}
    for key, (attributes, data) in variables.items():
        if key == LOG:
            lines = data.decode("utf-16-le", errors="replace").split("\0")
            data = "\0".join(lines[1:]).encode("utf-16-le")
        out[key] = (attributes, data)
    return out


def start_save(start_machine):
    """A machine in setup with one setting changed and the summary's Ok pressed; the variables before the Ok."""
    machine, _ = open_setup(start_machine)
    to_boot(machine)
    next_option(machine)
    machine.press("f10")
    machine.wait_for_screen(dialog_shown, "the save summary")
    before = comparable(machine.variables())
    mark = machine.log_mark()
    machine.press("enter")
    return machine, before, mark


@contextmanager
def locked(path):
    with open(path, "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


@pytest.fixture
def whole_save(start_machine, tmp_path_factory):
    """What a save that runs to its end writes, in order, and the variables after its reset; made once for all the
    cuts of a test run, also when they run in several workers."""
    base = tmp_path_factory.getbasetemp()
    shared = (base.parent if os.environ.get("PYTEST_XDIST_WORKER") else base) / "whole-save.pickle"
    with locked(shared.with_suffix(".lock")):
        if not shared.exists():
            machine, _, mark = start_save(start_machine)
            machine.wait_for_log(SHOWN, timeout=300, after=mark)
            writes = save_writes(machine)
            machine.shutdown()
            made = (writes, comparable(machine.variables()))
            shared.write_bytes(pickle.dumps(made))
    return pickle.loads(shared.read_bytes())


def test_a_whole_save_writes_each_variable_once_and_its_log_last(whole_save):
    writes, after = whole_save
    assert "Setup" in writes, writes
    assert writes[-1] == "BiosEventLog", f"the log comes last: {writes}"
    # A variable written twice in one save would pass through a value that is neither its old nor its new one.
    assert len(writes) == len(set(writes)), writes
    assert after[LOG][1], "the save logged its change"


def cut_at(machine, nth, description):
    """Ends QEMU as soon as the log shows the nth write of the save, as a power cut would."""
    deadline = time.monotonic() + 120
    with open(machine.files.log, "rb") as log:
        seen = b""
        while len(SAVE_WRITE.findall(seen)) < nth:
            seen += log.read()
            machine.check_crash()
            if time.monotonic() > deadline:
                raise AssertionError(f"the save never reached {description}:\n{seen[-2000:].decode(errors='replace')}")
            time.sleep(KILL_POLL_SECONDS)
    machine.kill()
    return machine.files.vars.read_bytes()


@pytest.mark.parametrize("share", ["each"] if EVERY_WRITE else CUT_SHARES)
def test_a_save_cut_at_a_write_leaves_each_variable_old_or_new(start_machine, whole_save, share):
    writes, after = whole_save
    points = range(1, len(writes) + 1) if share == "each" else [max(1, round(share * len(writes)))]
    for nth in points:
        description = f"write {nth} of {len(writes)} ({writes[nth - 1]})"
        machine, before, _ = start_save(start_machine)
        assert before.get(SETUP) != after[SETUP], "the save changes a setting"
        cut = cut_at(machine, nth, description)
        # The next power-on: the firmware finds its store as the cut left it, and the machine reaches setup.
        again = start_machine(variables=cut, from_snapshot=False)
        again.wait_for_log(SHOWN, timeout=300)
        again.shutdown()
        found = comparable(again.variables())
        for key in sorted(set(before) | set(after) | set(found)):
            assert found.get(key) in (before.get(key), after.get(key)), (
                f"cut at {description}: {key[1]} holds neither its old nor its new value\n"
                f"old {before.get(key)}\nnew {after.get(key)}\nnow {found.get(key)}")
        if found.get(LOG) != before.get(LOG):
            stale = [key[1] for key in after if found.get(key) != after[key]]
            assert not stale, f"cut at {description}: the log tells of a save whose {stale} are old"
