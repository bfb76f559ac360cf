"""The board's setup driver and its settings-store health under OVMF: the forms come from the volume and are
registered in the real HII database, and the driver, once dispatched, is the platform's one form browser."""

# EFI_UNSUPPORTED: the driver's browser refuses a read outside a driver callback; the firmware's answers otherwise.
UNSUPPORTED = b"8000000000000003"


def test_the_setup_forms_are_registered_and_one_form_browser_serves_them(start_machine):
    machine = start_machine(from_snapshot=True)
    assert machine.wait_for_log(r"^kova-board: setup driver: (\w+)$").group(1) == b"0"
    assert machine.wait_for_log(r"^kova-board: settings health: (\w+)$").group(1) == b"0"
    before = machine.wait_for_log(r"^kova-board: form browsers before dispatch: (\d+), read (\w+)$")
    assert before.group(1) == b"1" and before.group(2) != UNSUPPORTED
    after = machine.wait_for_log(r"^kova-board: form browsers after dispatch: (\d+), read (\w+)$")
    assert after.group(1) == b"1"
    assert after.group(2) == UNSUPPORTED
