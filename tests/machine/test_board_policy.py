"""The board's platform companions under the real firmware, off unless a test asks: the policy handlers of the
hooks around a launch and at the POST key poll reach them (the one before boot runs when setup or the boot menu
opens)."""

from test_post_flow import boot_variables, load_option, node, END
import uuid


def shell_option():
    shell_file = uuid.UUID("7C04A583-9E3E-4F1C-AD65-E05268D0B4D1").bytes_le
    volume = uuid.UUID("7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1").bytes_le
    return load_option("Shell", node(4, 7, volume) + node(4, 6, shell_file) + END,
                       data="Shell.efi -nostartup -nomap -exit".encode("utf-16le") + b"\0\0")


def test_the_companions_are_off_unless_asked_and_then_hear_of_the_launch(start_machine, tmp_path):
    make = lambda disk: boot_variables(disk, {5: shell_option()}, [5], timeout=0)  # noqa: E731
    machine = start_machine(disk=True, set_variables=make)
    machine.wait_for_log(r"kova-setup: Boot0005 returned 0\b")
    assert "platform companions" not in machine.log()

    asked = tmp_path / "platform-companions"
    asked.write_text("\n")
    machine = start_machine(disk=True, set_variables=make,
                            extra=["-fw_cfg", f"name=opt/kova/platform-companions,file={asked}"])
    machine.wait_for_log(r"^kova-board: platform companions on, recovery not asked$")
    machine.wait_for_log(r"kova-setup: Boot0005 returned 0\b")
    log = machine.log()
    for call in ("key poll", "before launch", "after launch", "recovery record asked"):
        assert f"kova-board: platform: {call}\n" in log, call


def test_a_reset_that_another_driver_asks_for_is_taken_once_at_the_logo(start_machine, tmp_path):
    asked = tmp_path / "reset-request"
    asked.write_text("\n")
    machine = start_machine(disk=True, set_variables=lambda disk: boot_variables(disk, {5: shell_option()}, [5],
                                                                                 timeout=0),
                            extra=["-fw_cfg", f"name=opt/kova/reset-request,file={asked}"])
    machine.wait_for_log(r"^kova-board: reset request: asked$")
    # The machine starts again from power-on, and then boots.
    machine.wait_for_log(r"^kova-board: reset request: answered$")
    machine.wait_for_log(r"kova-setup: Boot0005 returned 0\b")
    log = machine.log()
    asked_at = log.index("reset request: asked")
    assert asked_at < log.index("kova-board: started\n", asked_at) < log.index("reset request: answered")
    assert log.count("reset request: asked") == 1
