"""Vi Revuz 3's internet update under OVMF, against peers in a network namespace of the test's own (a tap device,
dnsmasq for the lease and the names, nginx for the update server): with no server on the link "Connection
Failed.", an index that offers the running version "BIOS version is already up to date!", a newer one whose file is
missing "File not found!", and then the newer file through the wizard over DHCP: index, offer, download with its
progress, the copy on the stick, programming, and the machine's next start with the new version. No traffic leaves
the namespace."""
import os
import subprocess
import sys
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
BUILD = ROOT / "build"
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(HERE))

from peers import nginx  # noqa: E402

MODEL = "VALEX-B100M-K"
SERVER = "192.168.77.1"
RESOLVER = "192.0.2.53"  # the build's public resolver, answered here by dnsmasq
TIMEOUT = 300
RUN_TIMEOUT = 1500
ENTER_UPDATER = ("EnterOvUpdate", "96569704-fcf8-4d11-9972-95c0e1ff65b7", 0x3, b"\x01")
NETWORK_STACK = ("NetworkStackVar", "d1405d16-7afc-4695-bb12-41459d3695a2", 0x7, b"\x01" + bytes(7))
INDEX = f"/firmware/index/main/{MODEL}.idx"
# Where the popup's buttons are on the screen (the popup's panel is at 256, 229).
INTERNET_METHOD = (633, 391)
DHCP = (357, 387)
DOWNLOAD_OK = (683, 536)
RESULT_OK = (683, 536)
INTERNET_BUTTON = (180, 242)


def good_capsule() -> Path:
    found = sorted((BUILD / "update").glob("*.CAP"))
    assert found, "build/update holds no capsule: build first (cmake --build build)"
    return found[-1]


def index_text(version: str, path: str) -> str:
    return f"<version> {version}\r\n<release-date> 12/29/2026\r\n<path> {path}\r\n"


def inside(folder: Path) -> int:
    """Runs in the test's own network namespace: the peers, then the machine driven through the wizard."""
    from harness import MachineFactory  # noqa: E402
    from machine import accel  # noqa: E402

    def sh(*command):
        subprocess.run(command, check=True)

    sh("ip", "link", "set", "lo", "up")
    sh("ip", "tuntap", "add", "tap0", "mode", "tap")
    sh("ip", "addr", "add", f"{SERVER}/24", "dev", "tap0")
    sh("ip", "addr", "add", f"{RESOLVER}/32", "dev", "tap0")
    sh("ip", "link", "set", "tap0", "up")
    www = folder / "www"
    index = www / INDEX.lstrip("/")
    index.parent.mkdir(parents=True)
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    number = version.replace(".", "")
    (www / "bios").mkdir()
    with zipfile.ZipFile(www / "bios" / f"{MODEL}_{version}.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(good, good.name)
    web = nginx.start(folder, www, SERVER, 80)
    dnsmasq = None
    accelerator, cpu = accel.accelerator()
    factory = MachineFactory(BUILD / "board.rom", BUILD / "kova.fv", BUILD / "snapshots", accelerator, cpu)
    no_wait = ("Timeout", "8be4df61-93ca-11d2-aa0d-00e098032b8c", 0x7, b"\0\0")
    machine = factory.start(folder / "machine", set_variables=[no_wait, ENTER_UPDATER, NETWORK_STACK],
                            netdev="tap,id=net,ifname=tap0,script=no,downscript=no", usb_files={"README.TXT": b"x"})

    def wait(pattern, after=0):
        return machine.wait_for_log(r"^kova-setup: updater: " + pattern, timeout=TIMEOUT, after=after)

    def click(place, then):
        mark = machine.log_mark()
        machine.click(*place)
        wait(then, after=mark)
        return mark

    try:
        wait(r"method popup$")
        click(INTERNET_METHOD, r"method internet$")
        click(INTERNET_METHOD, r"internet update$")
        # Nobody answers on the link yet.
        click(DHCP, r"connection type 1 chosen$")
        mark = click(DHCP, r"result 1$")
        assert "index" not in machine.log()[mark:]
        click(RESULT_OK, r"result closed$")

        dnsmasq = subprocess.Popen([
            "dnsmasq", "-k", "-C", "/dev/null", "--no-resolv", "--no-hosts", "--no-ping", "--interface=tap0",
            "--bind-dynamic", "--user=root", "--dhcp-range=192.168.77.50,192.168.77.99,1h",
            f"--dhcp-leasefile={folder / 'leases'}", "--pid-file=", f"--address=/update.kova.test/{SERVER}",
            f"--log-facility={folder / 'dnsmasq.txt'}", "--log-queries",
        ])
        # The running version: nothing to do, and the link stays up.
        index.write_text(index_text("100", f"\\bios\\{MODEL}_{version}.zip"), newline="")
        click(INTERNET_BUTTON, r"internet update$")
        click(DHCP, r"connection type 1 chosen$")
        click(DHCP, r"index offers 100, running 100$")
        wait(r"result 4$")
        click(RESULT_OK, r"result closed$")

        # A newer version whose file the server lacks.
        index.write_text(index_text(number, "\\bios\\missing.zip"), newline="")
        click(INTERNET_BUTTON, rf"index offers {number}, running 100$")
        click(DOWNLOAD_OK, r"result 3$")
        click(RESULT_OK, r"result closed$")

        # And the real one: the failure took the link down, so the wizard brings it up again.
        index.write_text(index_text(number, f"\\bios\\{MODEL}_{version}.zip"), newline="")
        click(INTERNET_BUTTON, r"internet update$")
        click(DHCP, r"connection type 1 chosen$")
        click(DHCP, rf"index offers {number}, running 100$")
        mark = click(DOWNLOAD_OK, rf"download /bios/{MODEL}_{version}.zip: 0, \d+ bytes$")
        wait(r"asks 556$", after=mark)
        machine.press("ret")
        wait(r"programmed 0$", after=mark)
        wait(r"update done, resetting$", after=mark)
        restart = machine.log_mark()
        machine.wait_for_log(r"^kova-board: firmware: " + MODEL + " " + version.replace(".", r"\.") + " ",
                             timeout=TIMEOUT, after=restart)
        machine.shutdown()
        copied = subprocess.run(["mtype", "-i", str(machine.files.usb), "::/" + good.name], capture_output=True,
                                check=True, env={**os.environ, "MTOOLS_SKIP_CHECK": "1"}).stdout
        assert copied == good.read_bytes(), "the download is on the stick"
        assert "query[A] update.kova.test from" in (folder / "dnsmasq.txt").read_text()
        return 0
    except Exception as error:  # the outer test shows what went wrong
        print(f"{type(error).__name__}: {error}\n--- log ---\n{machine.log()[-6000:]}", flush=True)
        return 1
    finally:
        machine.shutdown()
        web.terminate()
        web.wait()
        if dnsmasq:
            dnsmasq.terminate()
            dnsmasq.wait()


def test_an_update_from_the_internet_over_dhcp(tmp_path: Path):
    assert os.geteuid() == 0, "the test's network namespace and its tap need root"
    subprocess.run([str(ROOT / "tools" / "deps" / "require.sh"), "dnsmasq-base", "zip", "mtools", "iproute2"],
                   check=True)
    nginx.program()  # fetched here: nothing outside reaches the namespace
    run = subprocess.run(["unshare", "-n", sys.executable, __file__, "--inside", str(tmp_path)],
                         timeout=RUN_TIMEOUT, capture_output=True, text=True)
    print(run.stdout[-8000:], run.stderr[-3000:])
    assert run.returncode == 0


if __name__ == "__main__" and sys.argv[1:2] == ["--inside"]:
    sys.exit(inside(Path(sys.argv[2])))
