"""The board's services over the machine's drives under the real firmware: disk security (a drive without passwords
by default, locked with the passwords that a test hands over in fw_cfg) and the Legacy BIOS, off unless asked."""


def test_the_sata_drive_takes_the_lock_that_a_test_hands_over(start_machine, tmp_path):
    lock = tmp_path / "locked-disk"
    lock.write_text("SECRET\nMASTER\n")
    machine = start_machine(disk=True, extra=["-fw_cfg", f"name=opt/kova/locked-disk,file={lock}"])
    machine.wait_for_log(r"^kova-board: disk security on 1 drives, the first locked$")
    assert machine.wait_for_log(r"^kova-board: disk security: (\w+)$").group(1) == b"0"


def test_without_a_lock_the_drive_has_the_service_and_no_password(start_machine):
    machine = start_machine(disk=True)
    machine.wait_for_log(r"^kova-board: disk security on 1 drives$")


def test_the_legacy_bios_is_there_only_when_a_test_asks(start_machine, tmp_path):
    machine = start_machine(disk=True)
    machine.wait_for_log(r"^kova-board: disk security: 0$")
    assert "legacy BIOS" not in machine.log()
    asked = tmp_path / "legacy-devices"
    asked.write_text("on\n")
    machine = start_machine(disk=True, extra=["-fw_cfg", f"name=opt/kova/legacy-devices,file={asked}"])
    entries = machine.wait_for_log(r"^kova-board: legacy BIOS with (\d+) BBS entries$")
    assert int(entries.group(1)) >= 2  # the SATA drive and the USB stick


def test_a_locked_drive_is_asked_for_and_boots_its_loader_once_unlocked(start_machine, tmp_path):
    from test_post_flow import boot_variables, systemd_boot

    lock = tmp_path / "locked-disk"
    lock.write_text("SECRET\nMASTER\n")
    machine = start_machine(disk=True, extra=["-fw_cfg", f"name=opt/kova/locked-disk,file={lock}"],
                            set_variables=lambda disk: boot_variables(disk, {1: systemd_boot(disk)}, [1], timeout=0))
    machine.wait_for_log(r"kova-setup: drive password: user attempt 1$")
    machine.type_text("wrong\n")
    # "Invalid Password" stays until Enter, and the next attempt follows.
    machine.press("ret", hold_ms=150)
    machine.wait_for_log(r"kova-setup: drive password: user attempt 2$")
    machine.type_text("secret\n")
    machine.wait_for_log(r"kova-setup: drive password: unlocked$")
    # The drive's file systems come back once it is unlocked, and it is frozen before the loader starts from it.
    machine.wait_for_log(r"kova-board: disk security: drive frozen$")
    machine.wait_until(lambda: b"ACPI" in machine.serial(), "the kernel that the loader started",
                       timeout=420)
    assert "Boot0001 returned" not in machine.log()
