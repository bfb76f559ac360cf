"""The download's throughput over that of a bare TCP4 receive loop, under QEMU in the same run: the network
machine test's application fetches the 16 MiB zip twice each way from nginx in the test's own network namespace and
reports the ratio (1.0 means the client costs nothing over TCP4 itself)."""

import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

MACHINE_TESTS = Path(__file__).resolve().parents[1] / "machine"


def figures(context):
    if os.geteuid() != 0:
        raise RuntimeError("download_vs_bare_tcp needs root for its network namespace")
    sys.path.insert(0, str(MACHINE_TESTS))
    import test_network
    from peers import nginx

    nginx.program()
    with tempfile.TemporaryDirectory(prefix="kova-bench-net-") as name:
        folder = Path(name)
        test_network.make_peers_files(folder)
        for drive in ("usb1.img", "usb2.img"):
            test_network.make_drive(folder / drive, b"old")
        subprocess.run(["unshare", "-n", sys.executable, test_network.__file__, "--inside", str(folder)],
                       stdout=sys.stderr, timeout=test_network.RUN_TIMEOUT + 60)
        log = (folder / "log.txt").read_text(errors="replace")
    found = re.search(r"^net: figure download_vs_bare_tcp ([\d.]+)$", log, re.MULTILINE)
    if not found:
        raise RuntimeError("the network run gave no figure")
    yield "download_vs_bare_tcp", float(found.group(1))
