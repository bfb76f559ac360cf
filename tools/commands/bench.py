"""tools/bench: prints one `name value` line for each figure of the project.

A figure comes from a benchmark in tests/bench/, of one of two kinds:
  <name>_bench.cpp  a Google Benchmark program over the host libraries, built optimised and without sanitizers by
                    the `bench` preset; each benchmark gives the figure `<its name> <real time in its unit>`, and
                    each of its counters `<its name>.<counter> <value>`. Name benchmarks after the figure, unit
                    included (`frame_warm_ms`).
  <name>.py         a module with `figures(context)`, which yields (name, value) pairs; `context.machine_factory()`
                    starts machines under QEMU as the machine tests do.
Figures go to standard output and nothing else does, so the output can be compared from run to run. A FILTER
argument keeps the figures whose names match it.
"""

import importlib.util
import json
import re
import subprocess
import sys
from pathlib import Path

from host import build, packages

BENCH = build.ROOT / "tests" / "bench"
PROGRAMS = build.BUILD / "bench" / "bench-programs"


class Context:
    def __init__(self):
        self._factory = None

    def machine_factory(self):
        if self._factory is None:
            build.require_outputs("board.rom", "kova.fv")
            sys.path.insert(0, str(build.ROOT / "tests" / "machine"))
            from machine import accel

            from harness import MachineFactory
            accelerator, cpu = accel.accelerator()
            self._factory = MachineFactory(build.BUILD / "board.rom", build.BUILD / "kova.fv",
                                           build.BUILD / "snapshots", accelerator, cpu)
        return self._factory


def _say(text):
    print(text, file=sys.stderr, flush=True)


def _build_programs():
    # Optimised as the image is (-O2), without sanitizers.
    quiet = {"stdout": sys.stderr}
    if subprocess.run(["cmake", "--preset", "bench"], cwd=build.ROOT, **quiet).returncode != 0:
        return False
    # Only the benchmark programs and what they link: the host tests are the default preset's.
    targets = [p.stem for p in sorted(BENCH.glob("*_bench.cpp"))]
    if not targets:
        return True
    command = ["nice", "cmake", "--build", "--preset", "bench", "-j", str(build.jobs()), "--target", *targets]
    return subprocess.run(command, cwd=build.ROOT, **quiet).returncode == 0


def _program_figures(program):
    result = subprocess.run([str(program), "--benchmark_format=json"], capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"{program.name} failed:\n{result.stderr}")
    for entry in json.loads(result.stdout)["benchmarks"]:
        name = entry["name"]
        yield name, round(entry["real_time"], 3)
        for key, value in entry.items():
            if key not in _STANDARD_KEYS and isinstance(value, (int, float)):
                yield f"{name}.{key}", round(value, 3)


_STANDARD_KEYS = {"family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                  "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit"}


def _module_figures(path, context):
    spec = importlib.util.spec_from_file_location(f"bench_{path.stem}", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    yield from module.figures(context)


def main(argv):
    if argv and argv[0] in ("-h", "--help"):
        print(__doc__.strip())
        return 0
    pattern = re.compile(argv[0]) if argv else None
    packages.ensure(packages.BUILD + packages.BENCH + packages.MACHINE + packages.TEST, "tools/bench")
    if not build.configure_and_build(stream=sys.stderr) or not _build_programs():
        _say("bench: the build failed")
        return 1
    context = Context()
    sources = [(p, "program") for p in sorted(PROGRAMS.glob("*_bench"))]
    sources += [(p, "module") for p in sorted(BENCH.glob("*.py"))]
    failed = False
    for source, kind in sources:
        _say(f"==> {source.name}")
        try:
            figures = _program_figures(source) if kind == "program" else _module_figures(source, context)
            for name, value in figures:
                if pattern is None or pattern.search(name):
                    print(f"{name} {value}", flush=True)
        except Exception as error:  # one broken benchmark leaves the others their figures
            _say(f"bench: {source.name}: {error}")
            failed = True
    return 1 if failed else 0
