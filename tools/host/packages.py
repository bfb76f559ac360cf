"""Installs the Debian packages that a command needs, the way a developer would.

tools/deps/require.sh does the installing: apt-get as root, sudo otherwise; elsewhere it names what is missing.
"""

import subprocess
import sys
from pathlib import Path

REQUIRE = Path(__file__).resolve().parents[1] / "deps" / "require.sh"

# What each job needs before the build can start; the build installs what its own steps use.
BUILD = ["cmake", "ninja-build", "g++", "googletest", "libgtest-dev", "libgmock-dev"]
BENCH = ["libbenchmark-dev"]
MACHINE = ["qemu-system-x86", "ovmf", "mtools", "gdisk", "systemd-boot-efi", "busybox-static"]
WINDOW = ["qemu-system-gui"]
TEST = ["clang-format", "python3-pytest", "python3-pytest-xdist", "python3-pil"]


def missing(packages):
    """The packages of the list that are not installed."""
    wanted = sorted(set(packages))
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Status}\n", *wanted],
                            capture_output=True, text=True)
    installed = {line.split()[0] for line in result.stdout.splitlines() if line.endswith(" installed")}
    return [p for p in wanted if p not in installed]


def ensure(packages, why):
    """Installs whatever of `packages` is missing, or stops the program with the list of them."""
    absent = missing(packages)
    if not absent:
        return
    print(f"==> Installing {' '.join(absent)} ({why}); this can take a few minutes", flush=True)
    if subprocess.run([str(REQUIRE), *absent]).returncode != 0:
        sys.exit(f"{why} needs these Debian packages: {' '.join(absent)}")
