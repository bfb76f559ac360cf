"""Configures and builds the project with its default preset."""

import os
import subprocess
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"


def jobs():
    """Parallel jobs for builds and tests: KOVA_JOBS, else the cores, at most eight (the machines are shared)."""
    if os.environ.get("KOVA_JOBS"):
        return int(os.environ["KOVA_JOBS"])
    return max(1, min(8, os.cpu_count() or 1))


def configure_and_build(stream=None):
    """Runs `cmake --preset default` when the build folder is new, then `cmake --build build`, telling `stream`
    (standard output by default). True on success."""
    stream = stream or sys.stdout
    stream.flush()
    if not (BUILD / "build.ninja").exists():
        print("==> Configuring (cmake --preset default)", file=stream, flush=True)
        if subprocess.run(["cmake", "--preset", "default"], cwd=ROOT, stdout=stream).returncode != 0:
            return False
    print("==> Building (cmake --build build)", file=stream, flush=True)
    command = ["nice", "cmake", "--build", "build", "-j", str(jobs())]
    return subprocess.run(command, cwd=ROOT, stdout=stream).returncode == 0


def require_outputs(*names):
    """Stops with a clear line when the build did not make one of the named files in build/."""
    for name in names:
        if not (BUILD / name).exists():
            sys.exit(f"The build made no build/{name}")
