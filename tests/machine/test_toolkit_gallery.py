"""The toolkit's gallery under the real firmware: every control in every state, drawn by a stand-in front end
(tests/machine/gallery), looks as the host's reference picture of the same page. A mismatch leaves the screen and the
difference in the test's artifact folder."""

from pathlib import Path

from harness.screen import Screen, difference_picture

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
REFERENCE = ROOT / "tests" / "toolkit" / "pictures" / "gallery.png"
# The clock shows the machine's own time: its area is not compared.
CLOCK = (690, 470, 870, 530)
TOLERANCE = 2
# The firmware's mathematics library may round a rotation or a blur a unit differently at an edge.
ALLOWED_PIXELS = 400


def test_the_gallery_looks_as_its_reference_picture(start_machine, artifacts):
    machine = start_machine(fv=BUILD / "toolkit_gallery.fv")
    machine.wait_for_log(r"^kova-gallery: shown$")
    screen = machine.screenshot()
    expected = Screen.open(REFERENCE)
    assert screen.size == expected.size
    actual = Screen(screen.image.copy())
    for picture in (actual, expected):
        picture.image.paste((0, 0, 0), CLOCK)
    differing = expected.differing_pixels(actual, TOLERANCE)
    if differing > ALLOWED_PIXELS:
        screen.save(Path(artifacts) / "gallery.actual.png")
        difference_picture(actual, expected).save(Path(artifacts) / "gallery.difference.png")
    assert differing <= ALLOWED_PIXELS, f"{differing} pixels differ from {REFERENCE.name}; see {artifacts}"
