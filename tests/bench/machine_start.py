"""How long a machine takes to reach the board's first log line: from its snapshot (every machine test pays this)
and from a full boot of OVMF (a reset, and every start of ./run)."""

import statistics
import tempfile
import time
from pathlib import Path

RUNS = 5


def _first_line_ms(factory, **options):
    with tempfile.TemporaryDirectory(prefix="kova-bench-") as folder:
        started = time.monotonic()
        machine = factory.start(Path(folder) / "machine", **options)
        try:
            machine.wait_for_log(r"^.+$")
            return (time.monotonic() - started) * 1000
        finally:
            machine.shutdown()


def figures(context):
    factory = context.machine_factory()
    _first_line_ms(factory)  # makes the snapshot, if it is missing
    yield "machine_start_from_snapshot_ms", round(statistics.median(_first_line_ms(factory) for _ in range(RUNS)))
    yield "machine_full_boot_ms", round(_first_line_ms(factory, from_snapshot=False))
