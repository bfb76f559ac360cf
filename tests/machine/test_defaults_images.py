"""The reference board publishes the defaults images that the build made from its forms, before the drivers run."""


def test_the_board_publishes_both_defaults_images_before_the_dispatch(start_machine):
    machine = start_machine()
    assert machine.wait_for_log(r"^kova-board: defaults images: (\w+)$").group(1) == b"0"
    machine.wait_for_log(r"^kova-board: dispatch (\w+)$")
    log = machine.log()
    assert log.index("kova-board: defaults images") < log.index("kova-board: dispatch")
