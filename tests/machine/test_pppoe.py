"""PPPoE under the real firmware against pppd: a second guest runs Debian's kernel with pppoe-server and pppd
(tests/machine/pppoe_peer), joined to ours through a relay of the test's own that sees every frame and can lose one.
No tap and no host network are involved."""
import os
import socket
import struct
import subprocess
import threading
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("KOVA_BUILD", ROOT / "build"))
CACHE = Path(os.environ.get("KOVA_CACHE", Path.home() / ".cache" / "kova-setup")) / "machine" / "pppoe"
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


def run_session(folder: Path, auth: str, password: str, lose_first_request: bool):
    folder.mkdir()
    peer_log = folder / "peer.txt"
    peer = subprocess.Popen([
        "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "256", "-nodefaults", "-display", "none",
        "-serial", f"file:{peer_log}", "-kernel", str(CACHE / "vmlinuz"), "-initrd", str(CACHE / "peer.cpio"),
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
        subprocess.run([
            "qemu-system-x86_64", "-machine", "q35", "-accel", "tcg", "-m", "512", "-nodefaults", "-display", "none",
            "-drive", f"if=pflash,format=raw,readonly=on,file={OVMF / 'OVMF_CODE_4M.fd'}",
            "-drive", f"if=pflash,format=raw,file={folder / 'vars.fd'}",
            "-kernel", str(BUILD / "net_app.efi"), "-append", f"pppoe user {password}",
            "-netdev", f"stream,id=n,server=off,addr.type=unix,addr.path={folder / 'relay.sock'}",
            "-device", "virtio-net-pci,netdev=n,romfile=,mac=52:54:00:12:34:56",
            "-chardev", f"file,id=log,path={folder / 'log.txt'}", "-device", "isa-debugcon,iobase=0xe9,chardev=log",
            "-device", "isa-debug-exit,iobase=0xf4,iosize=4", "-serial", f"file:{folder / 'serial.txt'}",
        ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=TIMEOUT)
        time.sleep(0.5)  # the relay's last frames
        return (folder / "log.txt").read_text(errors="replace"), relay.frames, peer_log.read_text(errors="replace")
    finally:
        peer.kill()
        peer.wait()


@pytest.fixture(scope="module")
def peer_built():
    assert (BUILD / "net_app.efi").exists(), "build/net_app.efi is missing: build first (cmake --build build)"
    subprocess.run([str(ROOT / "tools" / "deps" / "require.sh"), "cpio", "ovmf", "qemu-system-x86"], check=True)
    subprocess.run([str(ROOT / "tests" / "machine" / "pppoe_peer" / "build_peer.sh"), str(CACHE)], check=True)


def client_requests(frames):
    return [(t, f) for t, from_client, f, _ in frames
            if from_client and f[12:14] == b"\x88\x64" and f[20:22] == b"\xc0\x21" and f[22] == 1]


@pytest.mark.parametrize("auth", ["pap", "chap"])
def test_session_comes_up(tmp_path: Path, peer_built, auth: str):
    log, frames, peer_log = run_session(tmp_path / auth, auth, "secret", lose_first_request=auth == "pap")
    print(log[-4000:])
    assert "pppoe discovery status 0" in log
    assert "pppoe session local 10.67.0.10 dns 10.67.0.1 status 0" in log, peer_log[-3000:]
    assert "pppoe record connected 1" in log
    assert "secret" not in log
    if auth == "pap":
        # The lost request went again, 3 s later, and the session still came up.
        requests = client_requests(frames)
        assert len(requests) >= 2
        assert 2.0 < requests[1][0] - requests[0][0] < 5.0
    # Ending the session says so to the concentrator.
    assert any(from_client and f[12:14] == b"\x88\x63" and f[15] == 0xA7 for _, from_client, f, _ in frames)


def test_a_wrong_password_fails_and_sends_a_padt(tmp_path: Path, peer_built):
    log, frames, _ = run_session(tmp_path / "wrong", "pap", "Wr0ng-Pass", lose_first_request=False)
    print(log[-4000:])
    assert "pppoe session local 0.0.0.0 dns 0.0.0.0 status 8000000000000002" in log
    assert any(from_client and f[12:14] == b"\x88\x63" and f[15] == 0xA7 for _, from_client, f, _ in frames)
    assert "Wr0ng-Pass" not in log
