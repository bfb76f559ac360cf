"""Fixtures of the machine tests.

`machine` is a machine started from the snapshot with the build's firmware, in a folder of the test's own;
`start_machine(...)` starts others (own variables, USB files, a disk, a full boot). Every machine still running at
the end of its test is shut down, and a failed test leaves its log, serial port and last screen in
build/test-artifacts/<test>/.
"""

import re
import shutil
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(Path(__file__).resolve().parent))

from machine import accel  # noqa: E402
from machine import variables as store  # noqa: E402

from harness import MachineFactory  # noqa: E402

BUILD = ROOT / "build"
ARTIFACTS = BUILD / "test-artifacts"


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    if report.failed:
        item.kova_failed = True


@pytest.fixture(scope="session")
def factory():
    for name in ("board.rom", "kova.fv"):
        if not (BUILD / name).exists():
            pytest.fail(f"build/{name} is missing: build first (cmake --build build)")
    accelerator, cpu = accel.accelerator()
    return MachineFactory(BUILD / "board.rom", BUILD / "kova.fv", BUILD / "snapshots", accelerator, cpu)


@pytest.fixture
def artifacts(request):
    """The test's folder for what it leaves behind when it fails; emptied as it starts."""
    folder = ARTIFACTS / re.sub(r"[^\w.-]+", "_", request.node.nodeid)
    shutil.rmtree(folder, ignore_errors=True)
    return folder


def _without_wait(set_variables):
    """The variables of a test that names no setup timeout, with a timeout of 0: the board keeps 10 s for a machine
    whose user never saved one, which would hold every test at the hot keys."""
    no_wait = ("Timeout", store.GLOBAL_VARIABLE, store.DEFAULT_ATTRIBUTES, (0).to_bytes(2, "little"))

    def entries(disk):
        chosen = set_variables(disk) if callable(set_variables) else list(set_variables or ())
        return list(chosen) if any(entry[0] == "Timeout" for entry in chosen) else [no_wait, *chosen]

    return entries


@pytest.fixture
def start_machine(factory, tmp_path, artifacts, request):
    """Starts a machine; `as_run=True` leaves the setup timeout to the board, as `./run` does."""
    started = []

    def start(as_run=False, **options):
        if not as_run:
            options["set_variables"] = _without_wait(options.get("set_variables"))
        folder = tmp_path / f"machine{len(started)}"
        machine = factory.start(folder, artifacts=artifacts, **options)
        started.append(machine)
        return machine

    yield start
    failed = getattr(request.node, "kova_failed", False)
    if failed:
        artifacts.mkdir(parents=True, exist_ok=True)
    for machine in started:
        if failed and machine.process.poll() is None:
            try:
                machine.screenshot(artifacts / f"{machine.files.log.parent.name}-last-screen.png", check=False)
            except Exception:
                pass
        machine.shutdown()
        if failed:
            for source in (machine.files.log, machine.files.serial, machine.files.log.parent / "qemu-stderr.txt"):
                if source.exists():
                    shutil.copyfile(source, artifacts / f"{machine.files.log.parent.name}-{source.name}")
    for machine in started:
        # A crash after the test's last wait still fails it.
        if not failed:
            machine.check_crash()


@pytest.fixture
def machine(start_machine):
    return start_machine()
