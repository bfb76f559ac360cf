"""The reference board publishes the defaults images that the build made from its forms, before the driver starts."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from test_probe import BUILD, start  # noqa: E402,F401


def test_the_board_publishes_both_defaults_images(start):
    machine = start(BUILD / "kova.fv")
    machine.wait_for(r"kova-board: defaults images: 0\b")
    machine.wait_for(r"kova-board: dispatch")
    log = machine.text()
    assert log.index("kova-board: defaults images") < log.index("kova-board: dispatch")
