"""The power-on flow under OVMF: the logo, the hot keys and the wait, then the boot of real loaders from the disk,
the shell from the firmware volume, and the fallbacks when an option's file is missing or its path is short."""

import hashlib
import struct
import time
import uuid
import zlib
from pathlib import Path

import pytest

from machine import images, qemu
from machine.load_options import END, file_node, hard_drive_node, load_option, node, order
from machine import variables as store
from test_gui import continue_from_front_page, dialog_shown, ready

ROOT = Path(__file__).resolve().parents[2]
GLOBAL = store.GLOBAL_VARIABLE
NV = store.DEFAULT_ATTRIBUTES
BS = store.BOOT_SERVICE_ACCESS
ENGINE = "c811fa38-42c8-4579-a9bb-60e94eddfb34"
BOARD_ITEMS = "0024fd50-3bc1-436c-bddd-2c92515c1285"
SYSTEM_ACCESS = "e770bb69-bcb4-4d04-9e97-23ff9456feac"
LOAD_ERROR = "03051002"
LOGO_BACKGROUND = (0x2B, 0x2C, 0x2D)
LOGO_ACCENT = (0xF2, 0xB7, 0x00)
HOLD_MS = 150


def u16(value):
    return struct.pack("<H", value)


def password_record(quiet_boot=1, first="", second=""):
    def field(text):
        return text.upper().encode("utf-16le").ljust(40, b"\0")

    return field(first) + field(second) + bytes((quiet_boot,))


def boot_variables(disk, options, boot_order, timeout=None, quiet_boot=1, extra=()):
    """The settings a test starts with: its options and order, the quiet-boot flag and the setup timeout."""
    entries = [("ZELBRWSetup", ENGINE, NV, password_record(quiet_boot))]
    for number, option in options.items():
        entries.append((f"Boot{number:04X}", GLOBAL, NV, option))
    entries.append(("BootOrder", GLOBAL, NV, order(*boot_order)))
    entries.append(("Timeout", GLOBAL, NV, None if timeout is None else u16(timeout)))
    return entries + list(extra)


@pytest.fixture
def boot_machine(start_machine):
    """Starts a machine with the boot disk and the settings that `make` builds from the disk's image."""

    def start(make, **options):
        return start_machine(disk=True, set_variables=make, **options)

    return start


def at_debians_shell(machine, command, answered, timeout=420):
    """Types `command` at Debian's shell on the screen once the shell shows its prompt (which it also announces on
    the serial port), and types it again only when the shell came back to its prompt without `answered()`: keys
    typed while the kernel was still starting, or a line that arrived damaged."""
    deadline = time.monotonic() + timeout

    def prompts():
        return machine.serial().count(images.SHELL_PROMPT)

    def remaining():
        return max(1.0, deadline - time.monotonic())

    seen = machine.wait_until(prompts, "Debian's shell prompt", timeout=remaining())
    while True:
        machine.type_text(command + "\n")
        machine.wait_until(lambda: answered() or prompts() > seen, "an answer from Debian's shell",
                           timeout=remaining())
        if answered():
            return
        seen = prompts()


def reach_user_space(machine, timeout=420):
    """Waits for Debian's shell on the screen: "poweroff -f" typed there ends the machine, which the firmware never
    does after a boot."""
    at_debians_shell(machine, "poweroff -f", lambda: machine.process.poll() is not None, timeout)
    assert "power-on flow returned" not in machine.log()


def systemd_boot(disk):
    return load_option("Debian disk", hard_drive_node(disk) + file_node("\\EFI\\systemd\\systemd-bootx64.efi") + END)


def test_the_logo_and_prompt_show_then_a_boot_loader_starts_debian_to_user_space(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=3))
    machine.wait_for_log(r"kova-setup: waiting 30 tenths")
    screen = machine.wait_for_screen(lambda s: s.pixel(640, 380) == LOGO_BACKGROUND, "the logo")
    # The 300 x 200 word mark on OVMF's 1280 x 800 screen: centred, its middle 38.2 % down; the accent bar yellow.
    assert screen.size == (1280, 800)
    assert machine.wait_for_log(r"kova-setup: logo drawn 1: \(490, 205\) to \(790, 405\) on 1280 x 800")
    assert screen.pixel(490, 205) == LOGO_BACKGROUND and screen.pixel(789, 404) == LOGO_BACKGROUND
    assert screen.pixel(489, 205) == (0, 0, 0) and screen.pixel(790, 404) == (0, 0, 0)
    assert screen.pixel(640, 340) == LOGO_ACCENT
    # The setup prompt stands 60 pixels above the bottom, in grey.
    assert any(screen.pixel(x, 730) != (0, 0, 0) for x in range(440, 840))
    machine.wait_for_log(r"kova-setup: wait over: setup 0")
    reach_user_space(machine)


def test_a_missing_file_is_reported_and_the_next_option_boots_the_removable_media_file(boot_machine):
    def make(disk):
        missing = load_option("Missing", hard_drive_node(disk) + file_node("\\EFI\\none.efi") + END)
        # A short-form disk path to the partition alone: the removable-media file boots.
        volume = load_option("Volume", hard_drive_node(disk) + END)
        return boot_variables(disk, {1: missing, 2: volume}, [1, 2], timeout=0)

    machine = boot_machine(make)
    machine.wait_for_log(r"kova-setup: Boot0001 returned 800000000000000e")
    assert machine.wait_for_log(r"status code: error 80000002, value " + LOAD_ERROR)
    machine.wait_for_log(r"kova-setup: wait over")
    reach_user_space(machine)


def test_boot_next_is_used_once(boot_machine):
    def make(disk):
        missing = load_option("Missing", hard_drive_node(disk) + file_node("\\EFI\\none.efi") + END)
        return boot_variables(disk, {1: missing, 2: systemd_boot(disk)}, [1], timeout=0,
                              extra=[("BootNext", GLOBAL, NV, u16(2))])

    machine = boot_machine(make)
    reach_user_space(machine)
    assert "Boot0001 returned" not in machine.log()
    assert store.read_variable(machine.files.vars, "BootNext") is None


def test_the_shell_boots_from_the_firmware_volume_and_returns(boot_machine):
    def make(disk):
        shell_file = uuid.UUID("7C04A583-9E3E-4F1C-AD65-E05268D0B4D1").bytes_le
        volume = uuid.UUID("7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1").bytes_le
        shell = load_option("Shell", node(4, 7, volume) + node(4, 6, shell_file) + END,
                            data="Shell.efi -nostartup -nomap -exit echo KOVA-SHELL-RAN".encode("utf-16le") + b"\0\0")
        return boot_variables(disk, {5: shell, 1: systemd_boot(disk)}, [5, 1], timeout=0)

    machine = boot_machine(make)
    machine.wait_for_log(r"kova-setup: Boot0005 returned 0\b")
    machine.wait_until(lambda: b"KOVA-SHELL-RAN" in machine.serial(), "the shell's echo")
    reach_user_space(machine)


def test_delete_opens_setup_and_the_flow_boots_after_it(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=30))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-setup: wait over: setup 1")
    leave_setup(machine)
    machine.wait_for_log(r"kova-setup: setup returned 0\b")
    reach_user_space(machine)


def leave_setup(machine):
    """Leaves the graphical setup without saving: ESC on its first page, Ok, then "Continue" on the front page (the
    tile after the focused first one)."""
    machine.wait_for_log(r"kova-setup: graphical setup at 1024x768")
    machine.wait_for_screen(ready, "the frame with its focus")
    machine.press("esc", hold_ms=HOLD_MS)
    machine.wait_for_screen(dialog_shown, "the exit question")
    machine.press("ret", hold_ms=HOLD_MS)
    continue_from_front_page(machine, hold_ms=HOLD_MS)


def test_f8_asks_for_the_boot_menu_and_tab_shows_the_text_screen(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=30))
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.wait_for_screen(lambda s: s.pixel(640, 380) == LOGO_BACKGROUND, "the logo")
    machine.press("tab", hold_ms=HOLD_MS)
    machine.wait_for_screen(lambda s: s.pixel(640, 380) == (0, 0, 0), "the text screen in place of the logo")
    machine.press("f8", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-setup: wait over: setup 1, boot flow 6")


def test_the_timeout_is_written_as_10_when_absent(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=None))
    machine.wait_for_log(r"kova-setup: waiting 100 tenths")
    machine.shutdown()
    assert store.read_variable(machine.files.vars, "Timeout") == u16(10)


def test_os_indications_ask_for_setup_once(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(
        disk, {1: systemd_boot(disk)}, [1], timeout=0, extra=[("OsIndications", GLOBAL, NV, struct.pack("<Q", 1))]))
    machine.wait_for_log(r"kova-setup: wait over: setup 1, boot flow 4")
    leave_setup(machine)
    reach_user_space(machine)
    machine.shutdown()
    assert store.read_variable(machine.files.vars, "OsIndications") == struct.pack("<Q", 0)


def test_a_key_option_boots_its_target(boot_machine):
    def make(disk):
        missing = load_option("Missing", hard_drive_node(disk) + file_node("\\EFI\\none.efi") + END)
        target = systemd_boot(disk)
        f6 = struct.pack("<HH", 0x10, 0)
        key = struct.pack("<IIH", 1 << 30, zlib.crc32(target), 2) + f6
        return boot_variables(disk, {1: missing, 2: target}, [1], timeout=30,
                              extra=[("Key0001", GLOBAL, NV, key)])

    machine = boot_machine(make)
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("f6", hold_ms=HOLD_MS)
    # The hot key's flow boots its option at the end of the wait.
    machine.wait_for_log(r"kova-setup: hot key: scan 10,")
    reach_user_space(machine)
    assert "Boot0001 returned" not in machine.log()


def password_machine(boot_machine, quiet_boot=1, timeout=30):
    """Both passwords set, stored in plain upper case: the first is the user's, the second the administrator's."""
    return boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=timeout, extra=[
        ("ZELBRWSetup", ENGINE, NV, password_record(quiet_boot, "kv7user", "kv7admin"))]))


def test_the_first_password_gives_the_user_level_without_setup(boot_machine, tmp_path):
    machine = password_machine(boot_machine)
    machine.wait_for_log(r"kova-setup: password prompt$")
    machine.type_text("kv7user\n")
    machine.wait_for_log(r"kova-setup: password prompt: level 1")
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-setup: wait over: setup 1")
    # Nothing that was typed stands in the machine's memory.
    memory = tmp_path / "memory.bin"
    machine.qmp.command("pmemsave", val=0, size=qemu.MEMORY_MB << 20, filename=str(memory))
    machine.wait_until(lambda: memory.exists() and memory.stat().st_size == qemu.MEMORY_MB << 20, "the memory dump")
    dump = memory.read_bytes()
    assert "kv7user".encode("utf-16le") not in dump and b"kv7user" not in dump
    reach_user_space(machine)
    assert "setup returned" not in machine.log(), "the user level never enters setup from POST"
    assert store.read_variable(machine.files.vars, "SystemAccess", guid=SYSTEM_ACCESS) is None  # not stored
    # What was typed stands nowhere in the variables.
    assert "kv7user".encode("utf-16le") not in machine.files.vars.read_bytes()


def test_the_second_password_gives_full_access_and_three_wrong_ones_halt(boot_machine):
    machine = password_machine(boot_machine)
    machine.wait_for_log(r"kova-setup: password prompt$")
    machine.type_text("kv7admin\n")
    machine.wait_for_log(r"kova-setup: password prompt: level 2")
    machine.wait_for_log(r"kova-setup: waiting 300 tenths")
    machine.press("delete", hold_ms=HOLD_MS)
    leave_setup(machine)
    machine.wait_for_log(r"kova-setup: setup returned")
    machine.shutdown()

    wrong = password_machine(boot_machine)
    wrong.wait_for_log(r"kova-setup: password prompt$")
    for attempt in range(3):
        wrong.type_text(f"nope{attempt}\n")
        if attempt < 2:
            wrong.press("ret", hold_ms=HOLD_MS)
    wrong.wait_for_log(r"kova-setup: password prompt: level 0")
    assert "kova-setup: waiting" not in wrong.log()


def logo_bmp(screen, left, top, right, bottom):
    """The bitmap that the boot graphics table points at, from the screen: a 24-bit BMP of the logo's box, rows
    bottom up, with the header's own size (which counts a little more than the rows, filled with zeros)."""
    width, height = right - left, bottom - top
    stride = (width * 3 + 3) & ~3
    rows = bytearray()
    for y in reversed(range(top, bottom)):
        row = bytearray()
        for x in range(left, right):
            red, green, blue = screen.pixel(x, y)[:3]
            row += bytes((blue, green, red))
        rows += row + b"\0" * (stride - len(row))
    image_size = (width + (width & 3)) * height * 3
    header = struct.pack("<2sIHHIIiiHHIIiiII", b"BM", image_size + 54, 0, 0, 54, 40, width, height, 1, 24, 0,
                         image_size, 0, 0, 0, 0)
    return (header + bytes(rows)).ljust(image_size + 54, b"\0")[:image_size + 54]


def shell_output(machine, command, marker):
    """Runs a command in Debian's shell on the screen and returns what it wrote to the serial port."""
    at_debians_shell(machine, f"(echo START; {command}; echo {marker}) > /dev/ttyS0",
                     lambda: marker.encode() + b"\n" in machine.serial().replace(b"\r", b""))
    text = machine.serial().decode("latin-1")
    end = text.rindex(marker)
    return text[text.rindex("START", 0, end) + len("START"):end]


def test_in_native_mode_the_booted_system_finds_the_logo_in_the_boot_graphics_table(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=5, quiet_boot=2))
    drawn = machine.wait_for_log(r"kova-setup: logo drawn 1: \((\d+), (\d+)\) to \((\d+), (\d+)\) on (\d+) x (\d+)")
    machine.wait_for_log(r"kova-setup: waiting 50 tenths")
    left, top, right, bottom, width, height = (int(v) for v in drawn.groups())
    screen = machine.screenshot()
    assert screen.size == (width, height)
    expected = logo_bmp(screen, left, top, right, bottom)
    answer = shell_output(machine, "od -An -v -tx1 /sys/firmware/acpi/tables/BGRT; md5sum /sys/firmware/acpi/bgrt/image",
                          "KOVA-BGRT-DONE")
    md5 = answer.split()[-2]
    table = bytes(int(b, 16) for b in answer.split()[:-2])
    assert len(table) == 56 and table[:4] == b"BGRT" and sum(table) % 256 == 0
    assert struct.unpack_from("<II", table, 48) == (left, top)
    assert md5 == hashlib.md5(expected).hexdigest()


def test_a_usb_class_short_form_boots_the_sticks_removable_media_file(start_machine):
    kernel = images.debian_kernel(progress=lambda _: None)
    if kernel is None:
        pytest.fail("Debian's kernel could not be had for the USB stick")
    stick = {"EFI/BOOT/BOOTX64.EFI": images.BOOT_LOADER.read_bytes(), "vmlinuz": kernel.read_bytes(),
             "initrd.img": images.initramfs(), "loader/loader.conf": b"timeout 0\ndefault debian.conf\n",
             "loader/entries/debian.conf": b"title Debian\nlinux /vmlinuz\ninitrd /initrd.img\n"
                                           b"options console=ttyS0 console=tty0 quiet\n"}
    any_storage = node(3, 15, struct.pack("<HHBBB", 0xFFFF, 0xFFFF, 0x08, 0xFF, 0xFF))
    option = load_option("Any USB stick", any_storage + END)
    machine = start_machine(usb_files=stick, set_variables=[
        ("ZELBRWSetup", ENGINE, NV, password_record(1)), ("Boot0003", GLOBAL, NV, option),
        ("BootOrder", GLOBAL, NV, order(3)), ("Timeout", GLOBAL, NV, u16(0))])
    reach_user_space(machine)


def test_a_timeout_of_ffff_waits_until_f2_asks_for_setup(boot_machine):
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=0xFFFF))
    machine.wait_for_log(r"kova-setup: waiting 65535 tenths")
    machine.press("f2", hold_ms=HOLD_MS)
    machine.wait_for_log(r"kova-setup: wait over: setup 1")
    leave_setup(machine)
    reach_user_space(machine)


def test_a_damaged_logo_is_skipped_and_the_machine_boots(boot_machine, tmp_path):
    volume = bytearray((ROOT / "build" / "kova.fv").read_bytes())
    logo = struct.pack("<2sI", b"BM", 54 + 300 * 200 * 3)
    at = volume.find(logo)
    assert at > 0 and struct.unpack_from("<ii", volume, at + 18) == (300, 200)
    struct.pack_into("<H", volume, at + 28, 7)  # bits per pixel that no decoder knows
    damaged = tmp_path / "damaged.fv"
    damaged.write_bytes(volume)
    machine = boot_machine(lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=0), fv=damaged)
    machine.wait_for_log(r"kova-setup: logo drawn 0")
    reach_user_space(machine)
