"""Vi Revuz 3's internet update under OVMF, against peers in a network namespace of the test's own (a tap device,
dnsmasq for the lease and the names, nginx for the update server): with no server on the link "Connection
Failed.", an index that offers the running version "BIOS version is already up to date!", a newer one whose file is
missing "File not found!", then the newer file, declined with ESC and with No, and at last taken through the wizard
over DHCP: index, offer, download with its progress, the copy on the stick, programming, and the machine's next
start with the new version. The same over fixed addresses typed into the wizard, and over PPPoE, where a second
guest is the concentrator and, inside the session, the name server and the update server. No traffic leaves the
namespace."""
import os
import subprocess
import sys
import time
import zipfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = HERE.parents[1]
BUILD = ROOT / "build"
sys.path.insert(0, str(ROOT / "tools"))
sys.path.insert(0, str(HERE))

from harness.capsules import good_capsule  # noqa: E402
from harness.screen import near  # noqa: E402
from peers import nginx  # noqa: E402
from test_pppoe import CACHE as PEER_CACHE, peer_built  # noqa: E402,F401 (a fixture)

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
QUESTION_NO = (725, 551)
INTERNET_BUTTON = (180, 242)
FIXED = (667, 387)
FIXED_OK = (683, 536)
FIXED_PANEL = 700489
PPPOE = (512, 387)
PPPOE_PANEL = 700479
PPPOE_OK = (683, 536)
# The PPPoE panel's edits, each 280 x 30 at x 190 of the panel.
ACCOUNT_BOX = (256 + 190, 229 + 110, 256 + 470, 229 + 140)
PASSWORD_BOX = (256 + 190, 229 + 170, 256 + 470, 229 + 200)
# The fixed panel's edits: four rows at y 84 + 40 n of the panel, four octets at x 300 + 50 n.
FIXED_ADDRESSES = (("192", "168", "77", "60"), ("255", "255", "255", "0"), ("192", "168", "77", "1"),
                   ("192", "168", "77", "1"))
ACCENT = (0xF2, 0xB7, 0x00)


def octet_box(row, column):
    x, y = 256 + 300 + 50 * column, 229 + 84 + 40 * row
    return (x, y, x + 40, y + 30)


def accent_pixels(screen, box):
    return sum(count for colour, count in screen.colours(box).items() if near(colour, ACCENT))


def type_into(machine, box, text, name):
    """Clicks into an edit and types into it, one key at a time (setup reads one key a pass), each one seen on the
    screen."""
    machine.click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
    screen = machine.wait_for_screen(lambda s: accent_pixels(s, box) > 40, f"the focus in the {name}",
                                     timeout=TIMEOUT)
    for character in text:
        before = screen.image.crop(box).tobytes()
        machine.type_text(character)
        screen = machine.wait_for_screen(lambda s: s.image.crop(box).tobytes() != before,
                                         f"{character!r} in the {name}", timeout=TIMEOUT)


def type_octet(machine, row, column, text):
    """Types an octet into its edit, then Enter, which keeps it."""
    type_into(machine, octet_box(row, column), text, f"octet {row}.{column}")
    mark = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(rf"^kova-setup: updater: octet {row * 4 + column} = {int(text)}$", timeout=TIMEOUT,
                         after=mark)


def index_text(version: str, path: str) -> str:
    return f"<version> {version}\r\n<release-date> 12/29/2026\r\n<path> {path}\r\n"


def wait(machine, pattern, after=0):
    return machine.wait_for_log(r"^kova-setup: updater: " + pattern, timeout=TIMEOUT, after=after)


def click(machine, place, then):
    mark = machine.log_mark()
    machine.click(*place)
    wait(machine, then, after=mark)
    return mark


def program_and_restart(machine, mark, good: Path):
    """Yes to the downloaded image: programmed, and the next start runs it; the stick holds the download."""
    version = good.stem.rsplit("_", 1)[1]
    wait(machine, r"asks 556$", after=mark)
    machine.press("ret")
    wait(machine, r"programmed 0$", after=mark)
    wait(machine, r"update done, resetting$", after=mark)
    restart = machine.log_mark()
    machine.wait_for_log(r"^kova-board: firmware: " + MODEL + " " + version.replace(".", r"\.") + " ",
                         timeout=TIMEOUT, after=restart)
    machine.shutdown()
    copied = subprocess.run(["mtype", "-i", str(machine.files.usb), "::/" + good.name], capture_output=True,
                            check=True, env={**os.environ, "MTOOLS_SKIP_CHECK": "1"}).stdout
    assert copied == good.read_bytes(), "the download is on the stick"


def open_wizard(machine):
    wait(machine, r"method popup$")
    click(machine, INTERNET_METHOD, r"method internet$")
    click(machine, INTERNET_METHOD, r"internet update$")


def serve_update(www: Path, good: Path, number: str, version: str) -> Path:
    """The update server's files: the board's index, offering `number`, and the zip that holds the capsule."""
    index = www / INDEX.lstrip("/")
    index.parent.mkdir(parents=True)
    (www / "bios").mkdir()
    with zipfile.ZipFile(www / "bios" / f"{MODEL}_{version}.zip", "w", zipfile.ZIP_DEFLATED) as z:
        z.write(good, good.name)
    index.write_text(index_text(number, f"\\bios\\{MODEL}_{version}.zip"), newline="")
    return index


def machine_factory():
    from harness import MachineFactory  # noqa: E402
    from machine import accel  # noqa: E402

    accelerator, cpu = accel.accelerator()
    return MachineFactory(BUILD / "board.rom", BUILD / "kova.fv", BUILD / "snapshots", accelerator, cpu)


def start_updater(factory, folder: Path, machines: list):
    """A machine that opens Vi Revuz 3 at once, its network stack on, on the namespace's tap0."""
    no_wait = ("Timeout", "8be4df61-93ca-11d2-aa0d-00e098032b8c", 0x7, b"\0\0")
    machine = factory.start(folder, set_variables=[no_wait, ENTER_UPDATER, NETWORK_STACK],
                            netdev="tap,id=net,ifname=tap0,script=no,downscript=no", usb_files={"README.TXT": b"x"})
    machines.append(machine)
    return machine


def report(error, machines):
    """What went wrong, for the outer test to print; the last screens stay in the machines' folders."""
    print(f"{type(error).__name__}: {error}", flush=True)
    for machine in machines:
        print(f"--- log ---\n{machine.log()[-4000:]}", flush=True)
        try:
            machine.screenshot(machine.files.log.parent / "last-screen.png", check=False)
        except Exception:
            pass


def sh(*command):
    subprocess.run(command, check=True)


def inside(folder: Path) -> int:
    """Runs in the test's own network namespace: the peers, then the machine driven through the wizard."""
    sh("ip", "link", "set", "lo", "up")
    sh("ip", "tuntap", "add", "tap0", "mode", "tap")
    sh("ip", "addr", "add", f"{SERVER}/24", "dev", "tap0")
    sh("ip", "addr", "add", f"{RESOLVER}/32", "dev", "tap0")
    sh("ip", "link", "set", "tap0", "up")
    www = folder / "www"
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    number = version.replace(".", "")
    index = serve_update(www, good, number, version)
    web = nginx.start(folder, www, SERVER, 80)
    factory = machine_factory()
    dnsmasq = None
    machines = []

    def start(name):
        return start_updater(factory, folder / name, machines)

    try:
        machine = start("dhcp")
        open_wizard(machine)
        # Nobody answers on the link yet.
        click(machine, DHCP, r"connection type 1 chosen$")
        mark = click(machine, DHCP, r"result 1$")
        assert "index" not in machine.log()[mark:]
        click(machine, RESULT_OK, r"result closed$")

        dnsmasq = subprocess.Popen([
            "dnsmasq", "-k", "-C", "/dev/null", "--no-resolv", "--no-hosts", "--no-ping", "--interface=tap0",
            "--bind-dynamic", "--user=root", "--dhcp-range=192.168.77.50,192.168.77.99,1h",
            f"--dhcp-leasefile={folder / 'leases'}", "--pid-file=", f"--address=/update.kova.test/{SERVER}",
            f"--log-facility={folder / 'dnsmasq.txt'}", "--log-queries",
        ])
        # The running version: nothing to do, and the link stays up.
        index.write_text(index_text("100", f"\\bios\\{MODEL}_{version}.zip"), newline="")
        click(machine, INTERNET_BUTTON, r"internet update$")
        click(machine, DHCP, r"connection type 1 chosen$")
        click(machine, DHCP, r"index offers 100, running 100$")
        wait(machine, r"result 4$")
        click(machine, RESULT_OK, r"result closed$")
        # A newer version whose file the server lacks: "File not found!" takes the link down.
        index.write_text(index_text(number, "\\bios\\missing.zip"), newline="")
        click(machine, INTERNET_BUTTON, rf"index offers {number}, running 100$")
        click(machine, DOWNLOAD_OK, r"result 3$")
        click(machine, RESULT_OK, r"result closed$")
        # The real one, through the wizard again.
        index.write_text(index_text(number, f"\\bios\\{MODEL}_{version}.zip"), newline="")
        click(machine, INTERNET_BUTTON, r"internet update$")
        click(machine, DHCP, r"connection type 1 chosen$")
        click(machine, DHCP, rf"index offers {number}, running 100$")
        downloaded = rf"download /bios/{MODEL}_{version}.zip: 0, \d+ bytes$"
        # After that chain of failures the last question still hears ESC, and then No: nothing is programmed, and
        # the link stays up for the next try.
        for answer in (lambda: machine.press("esc"), lambda: machine.click(*QUESTION_NO)):
            mark = click(machine, DOWNLOAD_OK, downloaded)
            wait(machine, r"asks 556$", after=mark)
            answer()
            wait(machine, r"answer 1$", after=mark)
            assert "programming" not in machine.log()[mark:]
            click(machine, INTERNET_BUTTON, rf"index offers {number}, running 100$")
        program_and_restart(machine, click(machine, DOWNLOAD_OK, downloaded), good)
        assert "query[A] update.kova.test from" in (folder / "dnsmasq.txt").read_text()

        # Fixed addresses, typed into the wizard, on a machine of its own.
        machine = start("fixed")
        open_wizard(machine)
        click(machine, FIXED, r"connection type 3 chosen$")
        click(machine, FIXED, rf"panel {FIXED_PANEL}$")
        for row, octets in enumerate(FIXED_ADDRESSES):
            for column, text in enumerate(octets):
                if text != "0":
                    type_octet(machine, row, column, text)
        mark = click(machine, FIXED_OK, rf"index offers {number}, running 100$")
        assert "fixed 0" in machine.log()[mark:] and "dhcp" not in machine.log()[mark:]
        downloaded = rf"download /bios/{MODEL}_{version}.zip: 0, \d+ bytes$"
        program_and_restart(machine, click(machine, DOWNLOAD_OK, downloaded), good)
        return 0
    except Exception as error:  # the outer test shows what went wrong
        report(error, machines)
        return 1
    finally:
        for machine in machines:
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
    print(run.stdout[-12000:], run.stderr[-3000:])
    assert run.returncode == 0


def inside_pppoe(folder: Path) -> int:
    """Runs in a network namespace of its own: the concentrator (a second guest, which is also the session's name
    server and web server) and our machine on one bridge, and the machine driven through the wizard over PPPoE."""
    sh("ip", "link", "set", "lo", "up")
    sh("ip", "link", "add", "br0", "type", "bridge")
    sh("ip", "link", "set", "br0", "up")
    for tap in ("tap0", "tap1"):
        sh("ip", "tuntap", "add", tap, "mode", "tap")
        sh("ip", "link", "set", tap, "master", "br0")
        sh("ip", "link", "set", tap, "up")
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    number = version.replace(".", "")
    served = folder / "served"
    serve_update(served / "www", good, number, version)
    archive = subprocess.run("find . | cpio -o -H newc --quiet", shell=True, cwd=served, capture_output=True,
                             check=True).stdout
    initrd = folder / "peer-and-files.cpio"
    initrd.write_bytes((PEER_CACHE / "peer.cpio").read_bytes() + archive)
    peer_log = folder / "peer.txt"
    from machine import accel  # noqa: E402

    accelerator, cpu = accel.accelerator()
    peer = subprocess.Popen([
        "qemu-system-x86_64", "-machine", "q35", "-accel", accelerator, "-cpu", cpu, "-m", "768", "-nodefaults",
        "-display", "none", "-serial", f"file:{peer_log}", "-kernel", str(PEER_CACHE / "vmlinuz"),
        "-initrd", str(initrd), "-append", "console=ttyS0 quiet kova.auth=chap",
        "-netdev", "tap,id=n,ifname=tap1,script=no,downscript=no",
        "-device", "virtio-net-pci,netdev=n,romfile=,mac=52:54:00:00:00:99",
    ], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    machines = []
    try:
        deadline = time.monotonic() + TIMEOUT
        while "kova-peer: ready" not in (peer_log.read_text(errors="replace") if peer_log.exists() else ""):
            assert time.monotonic() < deadline and peer.poll() is None, "the concentrator did not come up"
            time.sleep(0.2)
        machine = start_updater(machine_factory(), folder / "pppoe", machines)
        open_wizard(machine)
        click(machine, PPPOE, r"connection type 2 chosen$")
        click(machine, PPPOE, rf"panel {PPPOE_PANEL}$")
        type_into(machine, ACCOUNT_BOX, "user", "account")
        type_into(machine, PASSWORD_BOX, "secret", "password")
        mark = click(machine, PPPOE_OK, rf"index offers {number}, running 100$")
        assert "pppoe 0" in machine.log()[mark:] and "secret" not in machine.log()
        downloaded = rf"download /bios/{MODEL}_{version}.zip: 0, \d+ bytes$"
        program_and_restart(machine, click(machine, DOWNLOAD_OK, downloaded), good)
        served_log = peer_log.read_text(errors="replace")
        # The concentrator's own name server and web server answered, inside the session.
        assert "query[A] update.kova.test" in served_log, served_log[-3000:]
        assert f"kova-nginx: GET {INDEX} 200" in served_log, served_log[-3000:]
        assert f"kova-nginx: GET /bios/{MODEL}_{version}.zip 200" in served_log, served_log[-3000:]
        return 0
    except Exception as error:  # the outer test shows what went wrong
        report(error, machines)
        print(f"--- concentrator ---\n{peer_log.read_text(errors='replace')[-4000:]}", flush=True)
        return 1
    finally:
        for machine in machines:
            machine.shutdown()
        peer.kill()
        peer.wait()


def test_an_update_from_the_internet_over_pppoe(tmp_path: Path, peer_built):
    assert os.geteuid() == 0, "the test's network namespace, its bridge and its taps need root"
    run = subprocess.run(["unshare", "-n", sys.executable, __file__, "--inside-pppoe", str(tmp_path)],
                         timeout=RUN_TIMEOUT, capture_output=True, text=True)
    print(run.stdout[-12000:], run.stderr[-3000:])
    assert run.returncode == 0


if __name__ == "__main__" and sys.argv[1:2] == ["--inside"]:
    sys.exit(inside(Path(sys.argv[2])))
if __name__ == "__main__" and sys.argv[1:2] == ["--inside-pppoe"]:
    sys.exit(inside_pppoe(Path(sys.argv[2])))
