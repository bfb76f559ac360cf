"""./test: every check and test of the project, in parallel where it can, ending with one `N passed, N failed`.

The format and include checks run while the build does; then the host tests (ctest, under ASan and UBSan) and the
pytest tests (the tools', and the machine tests under QEMU) run side by side. Their output goes to
build/test-logs/, and whatever failed is shown at the end.
"""

import os
import re
import subprocess
import sys
import threading
import time
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass

from host import build, packages

ROOT = build.ROOT
LOGS = build.BUILD / "test-logs"
PYTHON = "/usr/bin/python3"  # Debian's, which sees the packages it installed
HELP = """\
Usage: ./test [FILTER]

Builds the project and runs the format check, the include-direction check, the host tests under ASan and UBSan
and the pytest tests (tools, and the machine tests under QEMU), then prints `N passed, N failed`. FILTER runs only
the tests and checks whose names match it (a regular expression for the host tests, a pytest -k expression for
the others). Installs the Debian packages it lacks. Exits non-zero when anything failed."""


@dataclass
class Outcome:
    name: str
    passed: int
    failed: int
    seconds: float
    log: str


class Job:
    """A command whose output goes to a log file."""

    def __init__(self, name, command, **kwargs):
        self.name = name
        self.log = LOGS / f"{name.replace(' ', '-')}.txt"
        self.started = time.monotonic()
        self._sink = open(self.log, "w")
        self.process = subprocess.Popen(command, cwd=ROOT, stdout=self._sink, stderr=subprocess.STDOUT,
                                        stdin=subprocess.DEVNULL, **kwargs)
        self._ended = None
        self._waiter = threading.Thread(target=self._wait, daemon=True)
        self._waiter.start()

    def _wait(self):
        self.process.wait()
        self._ended = time.monotonic()

    def wait(self):
        self._waiter.join()
        self._sink.close()
        return self.process.returncode, self._ended - self.started


def _check(job):
    code, seconds = job.wait()
    return Outcome(job.name, int(code == 0), int(code != 0), seconds, str(job.log))


def _ctest_outcome(job):
    code, seconds = job.wait()
    text = job.log.read_text(errors="replace")
    if "No tests were found" in text:
        return Outcome(job.name, 0, int(code != 0), seconds, str(job.log))
    summary = re.search(r"tests passed, (\d+) tests? failed out of (\d+)", text)
    if not summary:
        return Outcome(job.name, 0, 1, seconds, str(job.log))
    failed, total = int(summary.group(1)), int(summary.group(2))
    return Outcome(job.name, total - failed, failed, seconds, str(job.log))


def _pytest_outcome(job, junit):
    code, seconds = job.wait()
    if code == 5:  # nothing matched the filter
        return Outcome(job.name, 0, 0, seconds, str(job.log))
    try:
        suites = list(ElementTree.parse(junit).getroot().iter("testsuite"))
    except (OSError, ElementTree.ParseError):
        return Outcome(job.name, 0, 1, seconds, str(job.log))
    tests = sum(int(s.get("tests", 0)) for s in suites)
    failed = sum(int(s.get("failures", 0)) + int(s.get("errors", 0)) for s in suites)
    skipped = sum(int(s.get("skipped", 0)) for s in suites)
    # A run that failed with no failing test (a collection error, a crash of pytest) still counts as a failure.
    failed = max(failed, int(code != 0))
    return Outcome(job.name, tests - failed - skipped, failed, seconds, str(job.log))


def _matches(name, pattern):
    return pattern is None or re.search(pattern, name) is not None


def _pytest_workers():
    # Each machine keeps about one core busy; leave room for the host tests that run alongside.
    return max(2, build.jobs() // 2)


def main(argv):
    if argv and argv[0] in ("-h", "--help"):
        print(HELP)
        return 0
    if len(argv) > 1:
        print("test: takes at most one FILTER; './test --help' explains", file=sys.stderr)
        return 2
    pattern = argv[0] if argv else None
    packages.ensure(packages.BUILD + packages.MACHINE + packages.TEST, "./test")
    LOGS.mkdir(parents=True, exist_ok=True)
    started = time.monotonic()

    checks = []
    if _matches("check_format", pattern):
        checks.append(Job("check_format", ["tools/check_format.sh"]))
    if _matches("check_includes", pattern):
        checks.append(Job("check_includes", [PYTHON, "tools/check_includes.py"]))

    outcomes = []
    if build.configure_and_build():
        jobs = str(build.jobs())
        # The time-out only catches a test that hangs: the random walk of setup takes 40 s on a quiet machine and
        # eight times that on a loaded one.
        ctest = ["nice", "ctest", "--test-dir", "build", "-j", jobs, "--output-on-failure", "--timeout", "1200"]
        # The tools' pytest tests run below, one by one, rather than as ctest's single test.
        ctest += ["-E", r"^tools\.pytest$"]
        if pattern:
            ctest += ["-R", pattern]
        host = Job("host tests", ctest)
        pytest_junit = LOGS / "pytest.xml"
        pytest = [PYTHON, "-m", "pytest", "tests", "-q", "-o", f"cache_dir={build.BUILD / 'pytest-cache'}",
                  f"--junitxml={pytest_junit}"]
        if _has_xdist():
            pytest += ["-n", str(_pytest_workers())]
        if pattern:
            pytest += ["-k", pattern]
        py = Job("pytest tests", pytest, env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        outcomes.append(_ctest_outcome(host))
        _report(outcomes[-1])
        outcomes.append(_pytest_outcome(py, pytest_junit))
        _report(outcomes[-1])
    else:
        outcomes.append(Outcome("build", 0, 1, 0.0, ""))
        print("The build failed; no tests ran.")
    for job in checks:
        outcomes.insert(0, _check(job))
        _report(outcomes[0])

    for outcome in outcomes:
        if outcome.failed and outcome.log:
            print(f"\n===== {outcome.name} failed: {outcome.log} =====")
            print(_tail(outcome.log))
    passed = sum(o.passed for o in outcomes)
    failed = sum(o.failed for o in outcomes)
    print(f"\n({time.monotonic() - started:.0f} s)")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


def _has_xdist():
    return subprocess.run([PYTHON, "-c", "import xdist"], capture_output=True).returncode == 0


def _report(outcome):
    print(f"{outcome.name}: {outcome.passed} passed, {outcome.failed} failed ({outcome.seconds:.0f} s)", flush=True)


def _tail(path, lines=150):
    text = open(path, errors="replace").read().splitlines()
    return "\n".join(text[-lines:])
