"""The harness's own parts that need no machine: key chords, picture comparison and deadlines."""

import pytest
from PIL import Image

from harness import Screen, ScreenMismatch, assert_matches, screen
from harness import machine as harness_machine
from harness.keys import chord_for_character, qcode


@pytest.mark.parametrize("text, chord", [
    ("a", ["a"]), ("A", ["shift", "a"]), ("7", ["7"]), ("&", ["shift", "7"]), (" ", ["spc"]),
    ("\n", ["ret"]), (":", ["shift", "semicolon"]), ("/", ["slash"]), ("?", ["shift", "slash"]),
])
def test_each_character_is_typed_by_its_us_chord(text, chord):
    assert chord_for_character(text) == chord


def test_key_names_become_qcodes_and_untypeable_input_is_refused():
    assert [qcode(k) for k in ("F8", "enter", "esc", "ctrl", "pageup", "x")] == ["f8", "ret", "esc", "ctrl",
                                                                               "pgup", "x"]
    for bad in ("é", "\x01"):
        with pytest.raises(ValueError):
            chord_for_character(bad)
    with pytest.raises(ValueError):
        qcode("A")


def _frame(colour, box_colour=None):
    image = Image.new("RGB", (64, 48), colour)
    if box_colour:
        image.paste(box_colour, (10, 10, 20, 20))
    return Screen(image)


def test_a_differing_frame_fails_and_leaves_actual_and_difference_pictures(tmp_path, monkeypatch):
    monkeypatch.setattr(screen, "REFERENCES", tmp_path / "references")
    monkeypatch.delenv("KOVA_UPDATE_REFERENCES", raising=False)
    reference = _frame((43, 44, 45))
    reference.save(tmp_path / "references" / "band.png")
    assert_matches(_frame((43, 44, 45)), "band", tmp_path / "out")
    assert_matches(_frame((44, 44, 45)), "band", tmp_path / "out", tolerance=1)
    reference.crop((30, 30, 64, 48)).save(tmp_path / "references" / "corner.png")
    assert_matches(_frame((43, 44, 45), (255, 0, 0)), "corner", tmp_path / "out", box=(30, 30, 64, 48))
    with pytest.raises(ScreenMismatch, match="100 pixels differ"):
        assert_matches(_frame((43, 44, 45), (242, 183, 0)), "band", tmp_path / "out")
    difference = Screen.open(tmp_path / "out" / "band.difference.png")
    assert difference.pixel(15, 15) == (255, 0, 0) and difference.pixel(40, 40) != (255, 0, 0)
    assert Screen.open(tmp_path / "out" / "band.actual.png").pixel(15, 15) == (242, 183, 0)


def test_a_missing_reference_fails_unless_references_are_being_written(tmp_path, monkeypatch):
    monkeypatch.setattr(screen, "REFERENCES", tmp_path / "references")
    monkeypatch.delenv("KOVA_UPDATE_REFERENCES", raising=False)
    with pytest.raises(ScreenMismatch, match="no reference picture"):
        assert_matches(_frame((1, 2, 3)), "new", tmp_path / "out")
    assert (tmp_path / "out" / "new.actual.png").exists()
    monkeypatch.setenv("KOVA_UPDATE_REFERENCES", "1")
    assert_matches(_frame((1, 2, 3)), "new", tmp_path / "out")
    assert Screen.open(tmp_path / "references" / "new.png").is_uniform((1, 2, 3))


@pytest.mark.parametrize("load, scale", [(0.5, 1.0), (8.0, 1.0), (16.0, 2.0), (40.0, 5.0)])
def test_deadlines_stretch_with_the_hosts_load_and_never_shrink(monkeypatch, load, scale):
    monkeypatch.setattr(harness_machine.os, "cpu_count", lambda: 8)
    monkeypatch.setattr(harness_machine.os, "getloadavg", lambda: (load, 0.0, 0.0))
    assert harness_machine.load_scale() == scale
