"""Keyboard input as QEMU's key codes (qcodes), and text as the key presses that type it on a US layout."""

_PLAIN = {" ": "spc", "\n": "ret", "\t": "tab", "-": "minus", "=": "equal", "[": "bracket_left",
          "]": "bracket_right", "\\": "backslash", ";": "semicolon", "'": "apostrophe", "`": "grave_accent",
          ",": "comma", ".": "dot", "/": "slash"}
_SHIFTED = {"!": "1", "@": "2", "#": "3", "$": "4", "%": "5", "^": "6", "&": "7", "*": "8", "(": "9", ")": "0",
            "_": "minus", "+": "equal", "{": "bracket_left", "}": "bracket_right", "|": "backslash",
            ":": "semicolon", '"': "apostrophe", "~": "grave_accent", "<": "comma", ">": "dot", "?": "slash"}

# Names that read better in a test than QEMU's own.
ALIASES = {"enter": "ret", "space": "spc", "escape": "esc", "backspace": "backspace", "pageup": "pgup",
           "pagedown": "pgdn", "control": "ctrl", "win": "meta_l", "plus": "kp_add"}


def qcode(name):
    """The qcode for a key name: a qcode itself ("f8", "up", "ctrl"), an alias ("enter") or one character."""
    if len(name) == 1:
        chord = chord_for_character(name)
        if len(chord) != 1:
            raise ValueError(f"'{name}' needs shift; type it with type_text")
        return chord[0]
    return ALIASES.get(name.lower(), name.lower())


def chord_for_character(character):
    """The keys held together to type one character."""
    if character.isascii() and character.isalnum():
        return ["shift", character.lower()] if character.isupper() else [character]
    if character in _PLAIN:
        return [_PLAIN[character]]
    if character in _SHIFTED:
        return ["shift", _SHIFTED[character]]
    raise ValueError(f"no key types {character!r} on a US layout")


def key_events(keys):
    """QMP's KeyValue list for a chord."""
    return [{"type": "qcode", "data": qcode(k)} for k in keys]
