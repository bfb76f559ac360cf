"""Screenshots of the machine, and comparing them with reference pictures.

A failed comparison leaves the actual picture and a difference picture (changed pixels in red over a faded
copy) beside the test's artifacts, so that a reviewer sees at once what moved.
"""

import os
from pathlib import Path

from PIL import Image, ImageChops

REFERENCES = Path(__file__).resolve().parents[1] / "references"


def near(colour, wanted, tolerance=24):
    """True when every channel of `colour` lies within `tolerance` of `wanted`'s: anti-aliasing and scaling leave
    the theme's colours a little off at the edges of what they paint."""
    return all(abs(a - b) <= tolerance for a, b in zip(colour, wanted))


class ScreenMismatch(AssertionError):
    pass


class Screen:
    """One frame as the machine showed it, in RGB."""

    def __init__(self, image):
        self.image = image.convert("RGB")

    @classmethod
    def open(cls, path):
        with Image.open(path) as image:
            return cls(image.copy())

    @property
    def size(self):
        return self.image.size

    def pixel(self, x, y):
        return self.image.getpixel((x, y))

    def crop(self, box):
        """The part (left, top, right, bottom), as a Screen."""
        return Screen(self.image.crop(box))

    def colours(self, box=None):
        """{(r, g, b): pixel count} of the whole frame or of a box."""
        image = self.image.crop(box) if box else self.image
        return {colour: count for count, colour in image.getcolors(maxcolors=1 << 24)}

    def is_uniform(self, colour, box=None):
        return set(self.colours(box)) == {tuple(colour)}

    def differing_pixels(self, other, tolerance=0):
        """How many pixels differ by more than `tolerance` in some channel."""
        if self.size != other.size:
            return self.size[0] * self.size[1]
        difference = ImageChops.difference(self.image, other.image).convert("L")
        return sum(count for level, count in enumerate(difference.histogram()) if level > tolerance)

    def save(self, path):
        Path(path).parent.mkdir(parents=True, exist_ok=True)
        self.image.save(path)


def difference_picture(actual, expected):
    faded = Image.blend(expected.image, Image.new("RGB", expected.size, (255, 255, 255)), 0.7)
    if actual.size != expected.size:
        return faded
    mask = ImageChops.difference(actual.image, expected.image).convert("L").point(lambda v: 255 if v else 0)
    faded.paste((255, 0, 0), mask=mask)
    return faded


def assert_matches(actual, reference, artifacts, box=None, tolerance=0, allowed_pixels=0):
    """Compares a frame (or its box) with tests/machine/references/<reference>.png.

    With KOVA_UPDATE_REFERENCES=1 a missing or differing reference is written instead, for review in the diff.
    """
    if box:
        actual = actual.crop(box)
    path = REFERENCES / f"{reference}.png"
    if os.environ.get("KOVA_UPDATE_REFERENCES") == "1":
        if not path.exists() or Screen.open(path).differing_pixels(actual, tolerance) > allowed_pixels:
            actual.save(path)
        return
    artifacts = Path(artifacts)
    if not path.exists():
        actual.save(artifacts / f"{reference}.actual.png")
        raise ScreenMismatch(f"no reference picture {path.name}; the actual one is in {artifacts}"
                             " (KOVA_UPDATE_REFERENCES=1 writes it)")
    expected = Screen.open(path)
    differing = expected.differing_pixels(actual, tolerance)
    if differing > allowed_pixels:
        actual.save(artifacts / f"{reference}.actual.png")
        difference_picture(actual, expected).save(artifacts / f"{reference}.difference.png")
        raise ScreenMismatch(f"{differing} pixels differ from {path.name}; see {artifacts}")
