"""The toolkit's gallery under the real firmware: every control in every state, drawn by a stand-in front end
(tests/machine/gallery), looks as the host's reference picture of the same page. A mismatch leaves the screen and the
difference in the test's artifact folder."""

from pathlib import Path

from harness.screen import Screen, difference_picture

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
PICTURES = ROOT / "tests" / "toolkit" / "pictures"
# The clock shows the machine's own time: its area is not compared.
CLOCK = (690, 470, 870, 530)
# The history graph fills the area under its line with a picture of the image package, which the firmware volume
# carries with the board's art and the host's drawing does not: only the machine's graph has it.
GRAPH = (20, 580, 320, 650)
TOLERANCE = 2
# The firmware's mathematics library may round a rotation or a blur a unit differently at an edge.
ALLOWED_PIXELS = 400


def compare(screen, name, artifacts, masked=()):
    expected = Screen.open(PICTURES / f"{name}.png")
    assert screen.size == expected.size
    actual = Screen(screen.image.copy())
    for picture in (actual, expected):
        for box in masked:
            picture.image.paste((0, 0, 0), box)
    differing = expected.differing_pixels(actual, TOLERANCE)
    if differing > ALLOWED_PIXELS:
        screen.save(Path(artifacts) / f"{name}.actual.png")
        difference_picture(actual, expected).save(Path(artifacts) / f"{name}.difference.png")
    assert differing <= ALLOWED_PIXELS, f"{differing} pixels differ from {name}.png; see {artifacts}"


def test_the_gallery_looks_as_its_reference_pictures(start_machine, artifacts):
    machine = start_machine(fv=BUILD / "toolkit_gallery.fv")
    machine.wait_for_log(r"^kova-gallery: shown 1$")
    compare(machine.screenshot(), "gallery", artifacts, masked=[CLOCK, GRAPH])
    machine.press("n")
    machine.wait_for_log(r"^kova-gallery: shown 2$")
    compare(machine.screenshot(), "gallery_containers", artifacts)
