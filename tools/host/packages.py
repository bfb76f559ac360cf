"""Installs the Debian packages that a command needs, the way a developer would.

As root it runs apt-get; otherwise it uses sudo when there is one; elsewhere it names what is missing and stops.
"""

import os
import shutil
import subprocess
import sys

# What each job needs. A package belongs to the first job that uses it.
BUILD = [
    "cmake", "ninja-build", "g++", "dpkg-dev", "googletest", "libgtest-dev", "libgmock-dev", "libbenchmark-dev",
    "clang", "lld", "llvm", "python3-fonttools", "mtools",
]
MACHINE = ["qemu-system-x86", "ovmf", "mtools", "gdisk", "systemd-boot-efi", "busybox-static", "cpio", "xz-utils"]
WINDOW = ["qemu-system-gui"]
TEST = ["clang-format", "python3-pytest", "python3-pytest-xdist", "python3-pil"]


def missing(packages):
    """The packages of the list that are not installed."""
    wanted = sorted(set(packages))
    result = subprocess.run(["dpkg-query", "-W", "-f", "${Package} ${db:Status-Status}\n", *wanted],
                            capture_output=True, text=True)
    installed = {line.split()[0] for line in result.stdout.splitlines() if line.endswith(" installed")}
    return [p for p in wanted if p not in installed]


def _apt_prefix():
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo"):
        return ["sudo"]
    return None


def ensure(packages, why):
    """Installs whatever of `packages` is missing, or stops the program with the list of them."""
    absent = missing(packages)
    if not absent:
        return
    prefix = _apt_prefix()
    if prefix is None or not shutil.which("apt-get"):
        sys.exit(f"{why} needs these Debian packages, which are not installed: {' '.join(absent)}")
    print(f"==> Installing {' '.join(absent)} ({why})", flush=True)
    env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
    quiet = ["-q"] if os.environ.get("CI") else []
    steps = [[*prefix, "apt-get", *quiet, "update"],
             [*prefix, "apt-get", *quiet, "install", "-y", "--no-install-recommends", *absent]]
    for step in steps:
        if subprocess.run(step, env=env, stdin=subprocess.DEVNULL).returncode != 0:
            sys.exit(f"Could not install {' '.join(absent)}: '{' '.join(step)}' failed")
    still = missing(absent)
    if still:
        sys.exit(f"These packages did not install: {' '.join(still)}")
