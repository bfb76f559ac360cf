"""The network client under the real firmware: the test application takes a DHCP lease, resolves the update server,
reads its index and downloads a zipped capsule onto two USB drives, then meets servers that fail in every way.
The peers run in a network namespace of the test, joined to the machine by a tap device, and no traffic leaves it:
dnsmasq, nginx serving the index and the capsule's zip, and a small HTTP server of the test's own for the
misbehaving answers, under a name and address of its own."""
import hashlib
import os
import random
import shutil
import socket
import subprocess
import sys
import threading
import time
import zipfile
from pathlib import Path

from peers import nginx


ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KOVA_BUILD", ROOT / "build"))
OVMF = Path("/usr/share/OVMF")
RUN_TIMEOUT = 600  # TCG on a busy machine; the run ends as soon as the application exits
SERVER = "192.168.77.1"
FAULTS = "192.168.77.2"  # the misbehaving server, "faults.test"
IDLE_CLOSE_MS = 1500  # nginx closes a kept-alive connection after this much silence
CAPSULE = "B100_5700.CAP"


def make_peers_files(folder: Path) -> dict:
    """The server's files and what the drives must hold afterwards."""
    www = folder / "www"
    (www / "bios" / "b100").mkdir(parents=True)
    rng = random.Random(5700)
    # Compressible but not trivial: runs of random bytes.
    capsule = bytearray()
    while len(capsule) < 16 << 20:
        capsule += rng.randbytes(rng.randrange(1, 64)) * rng.randrange(1, 8)
    capsule = bytes(capsule[: 16 << 20])
    work = folder / "zip"
    work.mkdir()
    (work / CAPSULE).write_bytes(capsule)
    # Made by Info-ZIP, as a board maker would.
    subprocess.run(["zip", "-q", "-9", str(www / "bios" / "b100" / "B100_5700.zip"), CAPSULE], cwd=work, check=True)
    index = (
        "<version> 5601\r\n<release-date> 01/02/2024\r\n<path> \\bios\\b100\\B100_5601.zip\r\n"
        "<version> 5700\r\n<release-date> 03/04/2025\r\n<path> \\bios\\b100\\B100_5700.zip\r\n"
        "<version> 5650\r\n<release-date> 05/06/2025\r\n<path> \\bios\\b100\\B100_5650.zip\r\n"
    )
    (www / "index.txt").write_text(index, newline="")
    good = (www / "bios" / "b100" / "B100_5700.zip").read_bytes()
    damaged = bytearray(good)
    for offset in range(len(damaged) // 2, len(damaged) // 2 + 64):
        damaged[offset] ^= 0x5A
    (www / "damaged.zip").write_bytes(bytes(damaged))
    with zipfile.ZipFile(www / "evil.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("../x", b"not a capsule" * 100)
    return {"capsule": capsule}


class DiscoveryListener(threading.Thread):
    """Notes when each PPPoE discovery frame crosses the tap; nothing answers them."""

    def __init__(self):
        super().__init__(daemon=True)
        self.socket = socket.socket(socket.AF_PACKET, socket.SOCK_RAW, socket.htons(0x8863))
        self.socket.bind(("tap0", 0))
        self.frames = []

    def run(self):
        while True:
            frame = self.socket.recv(2048)
            self.frames.append((time.monotonic(), frame))


class Server(threading.Thread):
    """HTTP/1.1 with keep-alive and the misbehaving answers that the client must survive; files it serves as they
    are (the damaged and the evil zip), others are not found."""

    def __init__(self, www: Path):
        super().__init__(daemon=True)
        self.www = www
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind((FAULTS, 80))
        self.socket.listen(8)

    def run(self):
        while True:
            connection, _ = self.socket.accept()
            threading.Thread(target=self.serve, args=(connection,), daemon=True).start()

    def serve(self, connection: socket.socket):
        buffered = b""
        with connection:
            while True:
                while b"\r\n\r\n" not in buffered:
                    data = connection.recv(4096)
                    if not data:
                        return
                    buffered += data
                request, buffered = buffered.split(b"\r\n\r\n", 1)
                path = request.split(b" ")[1].decode()
                if not self.answer(connection, path):
                    return

    def answer(self, connection: socket.socket, path: str) -> bool:
        ok = "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n"
        if path == "/chunked.zip":
            connection.sendall((ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n").encode())
            return True
        if path == "/endless.zip":
            connection.sendall(b"HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
            try:
                for _ in range(100000):
                    connection.sendall(b"x" * 4096)
            except OSError:
                pass
            return False
        if path == "/silent.zip":
            time.sleep(60)
            return False
        if path == "/vanish.zip":
            connection.sendall((ok + "Content-Length: 1000000\r\n\r\n").encode() + b"v" * 1000)
            return False
        file = self.www / path.lstrip("/")
        if not file.is_file():
            connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found")
            return True
        body = file.read_bytes()
        connection.sendall((ok + f"Content-Length: {len(body)}\r\n\r\n").encode() + body)
        return True


def make_drive(path: Path, old: bytes):
    with path.open("wb") as f:
        f.truncate(64 << 20)
    subprocess.run(["mformat", "-i", str(path), "-F", "::"], check=True)
    old_file = path.with_suffix(".old")
    old_file.write_bytes(old)
    subprocess.run(["mcopy", "-i", str(path), str(old_file), "::" + CAPSULE], check=True)


def inside(folder: Path) -> int:
    """Runs in the test's own network namespace: peers up, machine run, peers down."""
    def sh(*command):
        subprocess.run(command, check=True)

    sh("ip", "link", "set", "lo", "up")
    sh("ip", "tuntap", "add", "tap0", "mode", "tap")
    sh("ip", "addr", "add", f"{SERVER}/24", "dev", "tap0")
    sh("ip", "addr", "add", f"{FAULTS}/24", "dev", "tap0")
    sh("ip", "link", "set", "tap0", "up")
    dnsmasq = subprocess.Popen([
        "dnsmasq", "-k", "-C", "/dev/null", "--no-resolv", "--no-hosts", "--no-ping", "--interface=tap0",
        "--bind-dynamic", "--user=root", "--dhcp-range=192.168.77.50,192.168.77.99,1h",
        f"--dhcp-leasefile={folder / 'leases'}", "--pid-file=", f"--address=/update.test/{SERVER}",
        f"--address=/faults.test/{FAULTS}",
        f"--log-facility={folder / 'dnsmasq.txt'}", "--log-queries", "--log-dhcp",
    ])
    web = nginx.start(folder, folder / "www", SERVER, 80, keepalive=f"{IDLE_CLOSE_MS}ms")
    server = Server(folder / "www")
    server.start()
    listener = DiscoveryListener()
    listener.start()
    shutil.copy(OVMF / "OVMF_VARS_4M.fd", folder / "vars.fd")
    try:
        qemu = subprocess.run([
            "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "512", "-nodefaults", "-display", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF / 'OVMF_CODE_4M.fd'}",
            "-drive", f"if=pflash,format=raw,file={folder / 'vars.fd'}",
            "-kernel", str(BUILD / "net_app.efi"),
            "-netdev", "tap,id=n,ifname=tap0,script=no,downscript=no",
            "-device", "virtio-net-pci,netdev=n,romfile=",
            "-device", "qemu-xhci,id=xhci",
            "-drive", f"if=none,id=u1,format=raw,file={folder / 'usb1.img'}",
            "-device", "usb-storage,bus=xhci.0,drive=u1",
            "-drive", f"if=none,id=u2,format=raw,file={folder / 'usb2.img'}",
            "-device", "usb-storage,bus=xhci.0,drive=u2",
            "-chardev", f"file,id=log,path={folder / 'log.txt'}", "-device", "isa-debugcon,iobase=0xe9,chardev=log",
            "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-serial", f"file:{folder / 'serial.txt'}",
        ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=(folder / "qemu-stderr.txt").open("wb"),
            timeout=RUN_TIMEOUT)
        padis = [(t, f) for t, f in listener.frames if f[15] == 0x09]
        (folder / "padis").write_text("\n".join(f"{t} {f[:6].hex()} {f[20:].hex()}" for t, f in padis))
        return qemu.returncode
    finally:
        web.terminate()
        web.wait()
        dnsmasq.terminate()
        dnsmasq.wait()


def results(log: str) -> dict:
    lines = {}
    for line in log.splitlines():
        if line.startswith("net: "):
            words = line[5:].split()
            key = words[0] if words[0] != "failing" else words[1]
            lines[key] = dict(zip(words[1::2], words[2::2])) if words[0] != "failing" else dict(
                zip(words[2::2], words[3::2]))
    return lines


def test_download_and_failures(tmp_path: Path):
    assert (BUILD / "net_app.efi").exists(), "build/net_app.efi is missing: build first (cmake --build build)"
    assert os.geteuid() == 0, "the test's network namespace and its tap need root"
    subprocess.run([str(ROOT / "tools" / "deps" / "require.sh"), "dnsmasq-base", "zip", "mtools", "iproute2",
                    "ovmf", "qemu-system-x86"], check=True)
    nginx.program()  # fetched here: nothing outside reaches the namespace
    files = make_peers_files(tmp_path)
    old = b"old capsule " * ((20 << 20) // 12)
    make_drive(tmp_path / "usb1.img", old)
    make_drive(tmp_path / "usb2.img", old)

    run = subprocess.run(["unshare", "-n", sys.executable, __file__, "--inside", str(tmp_path)],
                         timeout=RUN_TIMEOUT + 60)
    log = (tmp_path / "log.txt").read_text(errors="replace")
    got = results(log)
    print(log[-6000:])
    assert run.returncode == 1, "the application reports through the exit port: 0 gives status 1"  # 2*0+1

    assert got["lease"]["status"] == "0" and got["lease"]["station"].startswith("192.168.77.")
    assert got["lease"]["router"] == SERVER
    assert got["resolved"]["address"] == SERVER
    queries = [line for line in (tmp_path / "dnsmasq.txt").read_text().splitlines() if "query[A] update.test" in line]
    assert len(queries) == 1, queries
    assert got["index"] == {"count": "3", "version": "5700", "path": "\\bios\\b100", "name": "B100_5700.zip",
                            "status": "0"}
    capsule = files["capsule"]
    import zlib
    assert got["download"]["status"] == "0"
    assert int(got["download"]["size"]) == len(capsule)
    assert int(got["download"]["crc"], 16) == zlib.crc32(capsule)
    assert got["download"]["file"] == "\\" + CAPSULE
    # nginx served the index and the zip, each whole; the download came over a new connection, as nginx had
    # closed the kept-alive one of the index while the application waited.
    served = nginx.requests(tmp_path)
    index = [r for r in served if r["path"] == "/index.txt"]
    zips = [r for r in served if r["path"] == "/bios/b100/B100_5700.zip"]
    zip_size = (tmp_path / "www" / "bios" / "b100" / "B100_5700.zip").stat().st_size
    assert len(index) == 1 and index[0]["status"] == "200", served
    assert zips and all(r["status"] == "200" and int(r["bytes"]) == zip_size for r in zips), served
    assert zips[0]["connection"] != index[0]["connection"], served
    assert got["faults"] == {"address": FAULTS, "status": "0"}

    for drive in ("usb1.img", "usb2.img"):
        out = tmp_path / (drive + ".cap")
        subprocess.run(["mcopy", "-i", str(tmp_path / drive), "::" + CAPSULE, str(out)], check=True)
        assert hashlib.sha256(out.read_bytes()).digest() == hashlib.sha256(capsule).digest(), drive
        listing = subprocess.run(["mdir", "-b", "-i", str(tmp_path / drive), "::"], capture_output=True, text=True,
                                 check=True).stdout
        # Nothing but the capsule: neither "../x" nor the old file's tail.
        assert [Path(name).name for name in listing.split()] == [CAPSULE], listing

    for failing in ("/missing.zip", "/chunked.zip", "/endless.zip", "/silent.zip", "/vanish.zip", "/damaged.zip",
                    "/evil.zip"):
        result = got[failing]
        assert int(result["status"], 16) >> 63 == 1, (failing, result)
        assert result["image"] == "null" and result["size"] == "0", (failing, result)
        # A session of its own, whose name no entry set: a failure names nothing either ("../x" neither).
        assert result["file"] == "\\Download.zip", (failing, result)
    assert int(got["/damaged.zip"]["status"], 16) == (1 << 63) | 27  # CRC error
    assert int(got["/silent.zip"]["status"], 16) == (1 << 63) | 18  # time-out
    assert int(got["/vanish.zip"]["status"], 16) == (1 << 63) | 104  # closed before the body was complete

    # No concentrator: six PADIs about 0.5 s apart, broadcast, asking for "BIOS", then failure.
    assert "pppoe init status 0" in log
    padis = [line.split() for line in (tmp_path / "padis").read_text().splitlines()]
    assert len(padis) == 6, padis
    assert all(destination == "ffffffffffff" and tags.startswith("010100044249" + "4f53") for _, destination, tags in padis)
    gaps = [float(b[0]) - float(a[0]) for a, b in zip(padis, padis[1:])]
    assert all(0.3 < gap < 0.9 for gap in gaps), gaps
    assert "discovery status 8000000000000003" in log


if __name__ == "__main__" and sys.argv[1:2] == ["--inside"]:
    sys.exit(inside(Path(sys.argv[2])))
