"""nginx as the machine tests' web server: Debian's package, unpacked once into the shared cache with the ordinary
apt client (nothing is installed, so no service starts on the host), and started by a test on an address and port
of its own network namespace, serving one folder. Its access log names each request's connection."""

import os
import socket
import subprocess
import time
from pathlib import Path

CACHE = Path(os.environ.get("KOVA_CACHE", Path.home() / ".cache" / "kova-setup")) / "machine" / "nginx"
ROOT = Path(__file__).resolve().parents[3]
# The libraries that Debian's nginx links to, which a bare system may lack.
LIBRARIES = ["libcrypt1", "libpcre2-8-0", "libssl3", "zlib1g"]
ACCESS_FORMAT = "$connection $connection_requests $request_method $uri $status $body_bytes_sent"


def program() -> Path:
    """The nginx program, fetched and unpacked when the cache lacks it."""
    binary = CACHE / "root" / "usr" / "sbin" / "nginx"
    if binary.exists():
        return binary
    subprocess.run([str(ROOT / "tools" / "deps" / "require.sh"), *LIBRARIES], check=True)
    debs = CACHE / "debs"
    debs.mkdir(parents=True, exist_ok=True)
    if not list(debs.glob("nginx_*.deb")):
        download = ["apt-get", "-o", "APT::Sandbox::User=root", "download", "-q", "nginx"]
        if subprocess.run(download, cwd=debs, stdout=subprocess.DEVNULL).returncode != 0:
            # A machine whose package lists were never read knows no nginx yet.
            subprocess.run(["apt-get", "-qq", "update"], check=True)
            subprocess.run(download, cwd=debs, check=True, stdout=subprocess.DEVNULL)
    part = CACHE / "root.part"
    subprocess.run(["rm", "-rf", str(part)], check=True)
    subprocess.run(["dpkg-deb", "-x", str(next(debs.glob("nginx_*.deb"))), str(part)], check=True)
    os.replace(part, CACHE / "root")
    return binary


def configuration(folder: Path, www: Path, address: str, port: int, keepalive: str) -> str:
    temp = folder / "nginx-temp"
    temps = "\n".join(f"  {kind}_temp_path {temp / kind};" for kind in ("client_body", "proxy", "fastcgi", "uwsgi",
                                                                         "scgi"))
    return f"""daemon off;
master_process off;
worker_processes 1;
user root;
pid {folder / 'nginx.pid'};
error_log {folder / 'nginx-error.txt'} info;
events {{ worker_connections 64; }}
http {{
  log_format kova '{ACCESS_FORMAT}';
  access_log {folder / 'nginx-access.txt'} kova;
{temps}
  types {{ application/zip zip; text/plain txt; }}
  default_type application/octet-stream;
  sendfile on;
  keepalive_timeout {keepalive};
  server {{
    listen {address}:{port};
    root {www};
  }}
}}
"""


def start(folder: Path, www: Path, address: str, port: int = 80, keepalive: str = "75s",
          timeout: float = 30) -> subprocess.Popen:
    """Starts nginx on `address`:`port` over `www` and returns once it accepts connections."""
    (folder / "nginx-temp").mkdir(exist_ok=True)
    conf = folder / "nginx.conf"
    conf.write_text(configuration(folder, www, address, port, keepalive))
    process = subprocess.Popen([str(program()), "-p", str(folder), "-e", str(folder / "nginx-error.txt"),
                                "-c", str(conf)], stdin=subprocess.DEVNULL)
    deadline = time.monotonic() + timeout
    while True:
        try:
            socket.create_connection((address, port), timeout=1).close()
            return process
        except OSError:
            if process.poll() is not None or time.monotonic() > deadline:
                process.kill()
                raise RuntimeError("nginx did not start:\n" + (folder / "nginx-error.txt").read_text(errors="replace"))
            time.sleep(0.05)


def requests(folder: Path) -> list[dict]:
    """The access log's lines: connection, request number on it, method, path, status, body bytes."""
    keys = ("connection", "number", "method", "path", "status", "bytes")
    log = folder / "nginx-access.txt"
    lines = log.read_text().splitlines() if log.exists() else []
    return [dict(zip(keys, line.split())) for line in lines]
