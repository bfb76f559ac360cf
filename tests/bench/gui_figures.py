"""The graphical setup's figures under QEMU, measured by the send_form image from outside the product (see
tests/machine/send_form): it calls SendForm with every form set of the HII database (OVMF's, the board's and a test
driver's), with pages switching at once ("Setup" byte 457 = 0), and follows the screen transfers, the keyboard, the
pool and its own stack around each call. Times are given over the yardstick of the same run, one copy of a full
frame in memory plus one full-screen Blt (`frame_ms`), and in milliseconds beside them:
  key_to_screen_vs_frame     a focus move (Down): from the key's read to the end of the transfer that shows it
  page_switch_vs_frame       Right, to the next tab's form, shown
  setup_entry_vs_frame       from the SendForm call to the end of the first frame's transfer
  peak_pool_mib              the most pool that setup held above what was allocated when it was entered
  peak_stack_kib             the deepest that the call went on its stack
  pool_growth_per_entry_kib  what the pool keeps after each further entry and exit
Each time is the median of its runs."""

import re
import statistics
import tempfile
from pathlib import Path

from host import build

ENTRIES = 4
FOCUS_MOVES = 6
PAGE_SWITCHES = 3
PLAN_GUID = "2c9d4e71-83a5-4f16-b07e-51c29a6d3f84"
GLOBAL_GUID = "8be4df61-93ca-11d2-aa0d-00e098032b8c"
ATTRIBUTES = 7
ALL_FORM_SETS, NO_SLIDE = 2, 4
SHOWN = rb"kova-setup: graphical setup at \d+x\d+ on page \d+"
FRAME = r"kova-sendform: frame \d+x\d+: copy (\d+) us, full-screen blt (\d+) us"
KEY = r"kova-sendform: key (\d+)/(\d+) to screen (\d+) us"
ENTRY = (r"kova-sendform: entry (\d+) of \d+: \d+ form sets, status \w+, action \d+; entry (\d+) us; "
         r"pool (-?\d+) KiB over the start, peak (-?\d+) KiB above the entry; stack (\d+) KiB")
SCAN_DOWN, SCAN_RIGHT = 2, 3


def _keys_done(machine, scan, count):
    return lambda: len([m for m in re.finditer(KEY, machine.log()) if int(m.group(1)) == scan]) >= count


def figures(context):
    build.require_outputs("send_form.fv")
    factory = context.machine_factory()
    variables = [("Timeout", GLOBAL_GUID, ATTRIBUTES, (0).to_bytes(2, "little")),
                 ("KovaSendFormPlan", PLAN_GUID, ATTRIBUTES, bytes([ENTRIES, ALL_FORM_SETS | NO_SLIDE]))]
    with tempfile.TemporaryDirectory(prefix="kova-bench-") as folder:
        machine = factory.start(Path(folder) / "machine", fv=build.BUILD / "send_form.fv", set_variables=variables)
        try:
            downs = rights = 0
            for entry in range(1, ENTRIES + 1):
                machine.wait_until(lambda: len(re.findall(SHOWN, machine.log_bytes())) >= entry,
                                   f"setup's entry {entry}", timeout=300)
                for _ in range(FOCUS_MOVES):
                    downs += 1
                    machine.press("down")
                    machine.wait_until(_keys_done(machine, SCAN_DOWN, downs), "a focus move shown", timeout=60)
                for _ in range(PAGE_SWITCHES):
                    rights += 1
                    machine.press("right")
                    machine.wait_until(_keys_done(machine, SCAN_RIGHT, rights), "a page switch shown", timeout=60)
                machine.press("esc")
                machine.wait_until(lambda: len(re.findall(ENTRY, machine.log())) >= entry, "SendForm returning",
                                   timeout=120)
            machine.wait_for_log(r"kova-sendform: done", timeout=120)
            log = machine.log()
        finally:
            machine.shutdown()
    copy, blt = (int(v) for v in re.search(FRAME, log).groups())
    frame_ms = (copy + blt) / 1000
    keys = [(int(m.group(1)), int(m.group(3)) / 1000) for m in re.finditer(KEY, log)]
    entries = [m.groups() for m in re.finditer(ENTRY, log)]
    focus_ms = statistics.median(ms for scan, ms in keys if scan == SCAN_DOWN)
    switch_ms = statistics.median(ms for scan, ms in keys if scan == SCAN_RIGHT)
    entry_ms = statistics.median(int(e[1]) / 1000 for e in entries)
    pool = [int(e[2]) for e in entries]
    yield "frame_ms", round(frame_ms, 2)
    yield "key_to_screen_vs_frame", round(focus_ms / frame_ms, 2)
    yield "key_to_screen_ms", round(focus_ms, 1)
    yield "page_switch_vs_frame", round(switch_ms / frame_ms, 2)
    yield "page_switch_ms", round(switch_ms, 1)
    yield "setup_entry_vs_frame", round(entry_ms / frame_ms, 1)
    yield "setup_entry_ms", round(entry_ms)
    yield "peak_pool_mib", round(max(int(e[3]) for e in entries) / 1024, 2)
    yield "peak_stack_kib", max(int(e[4]) for e in entries)
    yield "pool_growth_per_entry_kib", round((pool[-1] - pool[0]) / (len(pool) - 1), 1)
