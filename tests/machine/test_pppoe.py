"""PPPoE under the real firmware against pppd: a second guest runs Debian's kernel with pppoe-server and pppd
(tests/machine/pppoe_peer), joined to ours through a relay of the test's own that sees every frame and can lose one.
Our machine runs the board, whose filter carries IP over the session, and the test application as the board's front
end: the update's lookup and download travel inside the session frames to the concentrator's dnsmasq and nginx.
No tap and no host network are involved."""
import hashlib
import os
import socket
import struct
import subprocess
import threading
import time
import zlib
from pathlib import Path

import pytest

from test_network import CAPSULE, make_drive, make_peers_files

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KOVA_BUILD", ROOT / "build"))
PEER_SOURCES = [Path(__file__).parent / "pppoe_peer" / name for name in ("init", "build_peer.sh")]
PEERS = Path(os.environ.get("KOVA_CACHE", Path.home() / ".cache" / "kova-setup")) / "machine" / "pppoe"
# The concentrator built from these sources: work trees with other versions of them keep their own.
CACHE = PEERS / ("peer-" + hashlib.sha256(b"".join(p.read_bytes() for p in PEER_SOURCES)).hexdigest()[:16])
OVMF = Path("/usr/share/OVMF")
TIMEOUT = 300


class Relay(threading.Thread):
    """Carries frames between the two guests' stream sockets (a 4-byte length before each frame), notes them, and
    loses the client's first LCP Configure-Request when asked."""

    def __init__(self, listen: Path, peer: Path, lose_first_request: bool):
        super().__init__(daemon=True)
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(str(listen))
        self.listener.listen(1)
        self.peer = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.peer.connect(str(peer))
        self.lose_first_request = lose_first_request
        self.frames = []  # (time, from_client, frame, carried)

    @staticmethod
    def frames_of(sock: socket.socket):
        buffered = b""
        while True:
            data = sock.recv(65536)
            if not data:
                return
            buffered += data
            while len(buffered) >= 4 and len(buffered) >= 4 + struct.unpack(">I", buffered[:4])[0]:
                length = struct.unpack(">I", buffered[:4])[0]
                yield buffered[4:4 + length]
                buffered = buffered[4 + length:]

    def carry(self, source: socket.socket, target: socket.socket, from_client: bool):
        try:
            for frame in self.frames_of(source):
                is_request = frame[12:14] == b"\x88\x64" and frame[20:22] == b"\xc0\x21" and frame[22] == 1
                lose = from_client and is_request and self.lose_first_request
                if lose:
                    self.lose_first_request = False
                self.frames.append((time.monotonic(), from_client, frame, not lose))
                if not lose:
                    target.sendall(struct.pack(">I", len(frame)) + frame)
        except OSError:
            pass

    def run(self):
        client, _ = self.listener.accept()
        threading.Thread(target=self.carry, args=(self.peer, client, False), daemon=True).start()
        self.carry(client, self.peer, True)


def serve_files(folder: Path) -> tuple[Path, dict]:
    """The concentrator's archive with the update server's files behind it, as a second archive of its initramfs."""
    files = make_peers_files(folder)
    root = folder / "served"
    root.mkdir()
    (folder / "www").rename(root / "www")
    archive = subprocess.run("find . | cpio -o -H newc --quiet", shell=True, cwd=root, capture_output=True,
                             check=True).stdout
    initrd = folder / "peer-and-files.cpio"
    initrd.write_bytes((CACHE / "peer.cpio").read_bytes() + archive)
    return initrd, files


def run_session(folder: Path, auth: str, password: str, lose_first_request: bool, download: bool = False):
    folder.mkdir()
    initrd, files = serve_files(folder) if download else (CACHE / "peer.cpio", {})
    make_drive(folder / "usb.img", b"old capsule " * 100000)
    peer_log = folder / "peer.txt"
    peer = subprocess.Popen([
        "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "768", "-nodefaults", "-display", "none",
        "-serial", f"file:{peer_log}", "-kernel", str(CACHE / "vmlinuz"), "-initrd", str(initrd),
        "-append", f"console=ttyS0 quiet kova.auth={auth}",
        "-netdev", f"stream,id=n,server=on,addr.type=unix,addr.path={folder / 'peer.sock'}",
        "-device", "virtio-net-pci,netdev=n,romfile=,mac=52:54:00:00:00:99",
    ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + TIMEOUT
        while "kova-peer: ready" not in (peer_log.read_text(errors="replace") if peer_log.exists() else ""):
            assert time.monotonic() < deadline and peer.poll() is None, "the concentrator did not come up"
            time.sleep(0.2)
        relay = Relay(folder / "relay.sock", folder / "peer.sock", lose_first_request)
        relay.start()
        (folder / "vars.fd").write_bytes((OVMF / "OVMF_VARS_4M.fd").read_bytes())
        words = f"pppoe user {password}" + (" download" if download else "")
        subprocess.run([
            "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "512", "-nodefaults", "-display", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF / 'OVMF_CODE_4M.fd'}",
            "-drive", f"if=pflash,format=raw,file={folder / 'vars.fd'}",
            "-netdev", f"stream,id=n,server=off,addr.type=unix,addr.path={folder / 'relay.sock'}",
            "-device", "virtio-net-pci,netdev=n,romfile=,mac=52:54:00:12:34:56",
            "-device", "qemu-xhci,id=xhci",
            "-drive", f"if=none,id=u1,format=raw,file={folder / 'usb.img'}",
            "-device", "usb-storage,bus=xhci.0,drive=u1",
            "-device", f"pci-testdev,addr=0x1e,romfile={BUILD / 'board.rom'}",
            "-fw_cfg", f"name=opt/fv,file={BUILD / 'net_app.fv'}", "-fw_cfg", f"name=opt/net,string={words}",
            "-chardev", f"file,id=log,path={folder / 'log.txt'}", "-device", "isa-debugcon,iobase=0xe9,chardev=log",
            "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-serial", f"file:{folder / 'serial.txt'}",
        ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        time.sleep(0.5)  # the relay's last frames
        return ((folder / "log.txt").read_text(errors="replace"), relay.frames, peer_log.read_text(errors="replace"),
                files)
    finally:
        peer.kill()
        peer.wait()


@pytest.fixture(scope="module")
def peer_built():
    for built in ("net_app.fv", "board.rom"):
        assert (BUILD / built).exists(), f"build/{built} is missing: build first (cmake --build build)"
    subprocess.run([str(ROOT / "tools" / "deps" / "require.sh"), "cpio", "ovmf", "qemu-system-x86", "zip", "mtools"],
                   check=True)
    subprocess.run([str(ROOT / "tests" / "machine" / "pppoe_peer" / "build_peer.sh"), str(CACHE), str(PEERS / "debs")],
                   check=True)


def client_requests(frames):
    return [(t, f) for t, from_client, f, _ in frames
            if from_client and f[12:14] == b"\x88\x64" and f[20:22] == b"\xc0\x21" and f[22] == 1]


def session_frames_with_ip(frames, from_client: bool, udp_port: int | None = None, tcp_port: int | None = None):
    """Session frames that carry IPv4 (PPP protocol 0x0021), optionally to or from one UDP or TCP port."""
    found = []
    for _, client, f, _ in frames:
        if client != from_client or f[12:14] != b"\x88\x64" or f[20:22] != b"\x00\x21":
            continue
        ip = f[22:]
        ports = struct.unpack(">HH", ip[(ip[0] & 15) * 4:][:4])
        if udp_port is not None and (ip[9] != 17 or udp_port not in ports):
            continue
        if tcp_port is not None and (ip[9] != 6 or tcp_port not in ports):
            continue
        found.append(f)
    return found


@pytest.mark.parametrize("auth", ["pap", "chap"])
def test_the_download_travels_inside_the_session(tmp_path: Path, peer_built, auth: str):
    log, frames, peer_log, files = run_session(tmp_path / auth, auth, "secret", lose_first_request=auth == "pap",
                                               download=True)
    print(log[-4000:])
    assert "pppoe discovery status 0" in log
    assert "pppoe session local 10.67.0.10 dns 10.67.0.1 status 0" in log, peer_log[-3000:]
    assert "pppoe record connected 1" in log
    assert "kova-board: pppoe filter: 0" in log
    assert "net: resolved address 10.67.0.1 status 0" in log, peer_log[-3000:]
    assert "net: index count 3 version 5700 status 0" in log
    capsule = files["capsule"]
    assert f"net: download size {len(capsule)} crc {zlib.crc32(capsule):08x} file \\{CAPSULE} status 0" in log
    copied = subprocess.run(["mtype", "-i", str(tmp_path / auth / "usb.img"), "::" + CAPSULE], capture_output=True,
                            check=True).stdout
    assert copied == capsule
    # nginx in the concentrator served the zip, whole.
    zip_size = (tmp_path / auth / "served" / "www" / "bios" / "b100" / "B100_5700.zip").stat().st_size
    assert f"kova-nginx: GET /bios/b100/B100_5700.zip 200 {zip_size}" in peer_log, peer_log[-3000:]
    # DNS and HTTP went both ways inside session frames, and none of them was longer than the session allows.
    assert session_frames_with_ip(frames, True, udp_port=53) and session_frames_with_ip(frames, False, udp_port=53)
    assert session_frames_with_ip(frames, True, tcp_port=80) and session_frames_with_ip(frames, False, tcp_port=80)
    assert all(len(f) - 14 <= 1500 and struct.unpack(">H", f[18:20])[0] <= 1494 for _, _, f, _ in frames
               if f[12:14] == b"\x88\x64")
    assert not [f for _, _, f, _ in frames if f[12:14] in (b"\x08\x00", b"\x08\x06")], "no bare IP or ARP"
    assert "secret" not in log
    if auth == "pap":
        # The lost request went again, 3 s later, and the session still came up.
        requests = client_requests(frames)
        assert len(requests) >= 2
        assert 2.0 < requests[1][0] - requests[0][0] < 5.0
    # Ending the session says so to the concentrator.
    assert any(from_client and f[12:14] == b"\x88\x63" and f[15] == 0xA7 for _, from_client, f, _ in frames)


def test_a_wrong_password_fails_and_sends_a_padt(tmp_path: Path, peer_built):
    log, frames, _, _ = run_session(tmp_path / "wrong", "pap", "Wr0ng-Pass", lose_first_request=False)
    print(log[-4000:])
    assert "pppoe session local 0.0.0.0 dns 0.0.0.0 status 8000000000000002" in log
    assert any(from_client and f[12:14] == b"\x88\x63" and f[15] == 0xA7 for _, from_client, f, _ in frames)
    assert "Wr0ng-Pass" not in log
