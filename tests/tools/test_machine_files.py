"""The machine's files as the host makes and reads them: variables in vars.fd, FAT images, the boot disk and the
snapshot key."""

import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tools"))

from machine import images, load_options, qemu, state, variables  # noqa: E402

VENDOR = "6b6f7661-5e77-4c1a-9d0b-000000000001"


@pytest.fixture
def vars_file(tmp_path):
    path = tmp_path / "vars.fd"
    path.write_bytes(qemu.OVMF_VARS.read_bytes())
    return path


def test_variables_written_on_the_host_read_back_as_the_last_value(vars_file):
    untouched = variables.read_vars(vars_file)
    steps = [
        # (name, value written, {name: value} expected afterwards among ours)
        ("Mode", b"\x01", {"Mode": b"\x01"}),
        ("Order", b"\x01\x00\x02\x00", {"Mode": b"\x01", "Order": b"\x01\x00\x02\x00"}),
        ("Mode", b"\x02\x03", {"Mode": b"\x02\x03", "Order": b"\x01\x00\x02\x00"}),
        ("Order", None, {"Mode": b"\x02\x03"}),
        ("Mode", b"", {"Mode": b""}),
    ]
    for name, value, expected in steps:
        variables.write_variable(vars_file, name, value, guid=VENDOR)
        live = variables.read_vars(vars_file)
        ours = {n: data for (g, n), (_, data) in live.items() if g == VENDOR}
        assert ours == expected, name
        assert {k: v for k, v in live.items() if k[0] != VENDOR} == untouched


def test_a_header_that_a_power_cut_left_unfinished_is_skipped_as_the_firmware_skips_it(vars_file):
    variables.write_variable(vars_file, "Kept", b"\x05", guid=VENDOR)
    variables.write_variable(vars_file, "Cut", bytes(96), guid=VENDOR)
    data = bytearray(vars_file.read_bytes())
    # The last record as the cut left it: its sizes written, the rest of its header, its name and data not.
    cut = max(offset for offset, *_ in variables._records(data))
    data[cut + 2] = variables.STATE_ERASED
    data[cut + 46:cut + variables.RECORD_HEADER + 16 + 96] = b"\xff" * (variables.RECORD_HEADER - 46 + 16 + 96)
    vars_file.write_bytes(bytes(data))
    # The firmware writes the next record right behind the bare header.
    variables.write_variable(vars_file, "After", b"\x07", guid=VENDOR)
    assert min(o for o, _, _, _, n, _, _ in variables._records(vars_file.read_bytes()) if n == "After") == \
        cut + variables.RECORD_HEADER
    ours = {n: d for (g, n), (_, d) in variables.read_vars(vars_file).items() if g == VENDOR}
    assert ours == {"Kept": b"\x05", "After": b"\x07"}


def test_a_full_store_refuses_the_write_and_keeps_the_file(vars_file):
    before = vars_file.read_bytes()
    with pytest.raises(ValueError):
        variables.write_variable(vars_file, "Big", bytes(300_000), guid=VENDOR)
    assert vars_file.read_bytes() == before


def test_a_usb_stick_is_one_fat_volume_that_mtools_opens(tmp_path):
    files = {"EFI/BOOT/BOOTX64.EFI": b"MZ" + bytes(100), "KOVA/B100M.CAP": bytes(range(256)) * 40,
             "readme.txt": b"hello"}
    stick = images.make_usb_image(tmp_path / "usb.img", files)
    assert stick.stat().st_size == images.USB_SECTORS * images.SECTOR
    assert set(images.list_files(stick)) >= {"EFI/BOOT/BOOTX64.EFI", "KOVA/B100M.CAP", "readme.txt"}
    for name, content in files.items():
        assert images.read_file(stick, name) == content
    # No partition table: the volume's boot sector is the image's first sector.
    assert stick.read_bytes()[510:512] == b"\x55\xaa"
    assert stick.read_bytes()[54:59] in (b"FAT16", b"FAT12") or stick.read_bytes()[82:87] == b"FAT32"


def test_a_new_machines_stick_holds_the_builds_newer_capsule(tmp_path):
    build = tmp_path / "build"
    (build / "update").mkdir(parents=True)
    (build / "kova.fv").write_bytes(b"volume")
    (build / "update" / "VALEX-B100M-K_1.10.CAP").write_bytes(b"capsule" * 100)
    assert state.sample_capsules(None) == {}
    stick = images.make_usb_image(tmp_path / "usb.img", state.sample_capsules(build / "kova.fv"))
    assert images.list_files(stick) == ["VALEX-B100M-K_1.10.CAP"]
    assert images.read_file(stick, "VALEX-B100M-K_1.10.CAP") == b"capsule" * 100


def test_the_boot_disk_is_gpt_with_a_boot_loader_on_its_system_partition(tmp_path):
    disk = images.make_boot_disk(tmp_path / "disk.img", progress=lambda _: None)
    table = subprocess.run(["sgdisk", "-p", str(disk)], capture_output=True, text=True, check=True).stdout
    assert "EF00" in table.splitlines()[-1]
    esp = f"{disk}@@{images.ESP_FIRST * images.SECTOR}"
    names = images.list_files(esp)
    assert "EFI/BOOT/BOOTX64.EFI" in names
    assert images.read_file(esp, "EFI/BOOT/BOOTX64.EFI") == images.BOOT_LOADER.read_bytes()
    if "vmlinuz" in names:
        assert b"linux /vmlinuz" in images.read_file(esp, "loader/entries/debian.conf")


def test_a_snapshot_is_keyed_by_what_it_holds_and_not_by_the_volume_or_folder(tmp_path):
    rom = tmp_path / "board.rom"
    rom.write_bytes(b"\x55\xaa" + bytes(510))
    vars_content = qemu.OVMF_VARS.read_bytes()

    def key(folder="a", fv=None, usb=True, rom_bytes=None, extra=(), starting=vars_content):
        if rom_bytes:
            rom.write_bytes(rom_bytes)
        files = qemu.MachineFiles.in_folder(tmp_path / folder, usb=usb)
        config = qemu.MachineConfig(rom=rom, files=files, fv=fv, extra=list(extra))
        return config.snapshot_key(starting)

    base = key()
    assert key(folder="b") == base
    assert key(fv=tmp_path / "other.fv") == base
    assert key(usb=False) != base
    assert key(extra=["-smp", "2"]) != base
    assert key(starting=vars_content[:-1] + b"\0") != base
    assert key(rom_bytes=b"\x55\xaa" + bytes(1022)) != base


def test_a_new_machine_opens_setup_once_and_then_boots_the_loader_on_its_disk(tmp_path):
    files = state.prepare(tmp_path / "machine", progress=lambda _: None)
    option = variables.read_variable(files.vars, "Boot0001")
    partition_guid = load_options.disk_partition(files.disk)[3]
    assert option.startswith(b"\x01\x00\x00\x00") and partition_guid in option
    assert "\\EFI\\BOOT\\BOOTX64.EFI".encode("utf-16le") in option
    assert variables.read_variable(files.vars, "BootOrder") == b"\x01\x00"
    assert variables.read_variable(files.vars, "OsIndications") == (1).to_bytes(8, "little")
    # A machine that was started keeps what its firmware made of these.
    variables.write_variable(files.vars, "OsIndications", bytes(8))
    state.prepare(tmp_path / "machine", progress=lambda _: None)
    assert variables.read_variable(files.vars, "OsIndications") == bytes(8)
