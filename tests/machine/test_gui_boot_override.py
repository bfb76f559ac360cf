"""A boot override of the graphical setup under OVMF: Enter on a row of the Boot tab's override list starts its
option (the shell from the firmware volume, left with "exit"), and setup comes back as it was, in its own
display mode, with the row still focused. The machine shows no logo, so setup's display mode is not the one the
console chose: the shell starts only on a console whose mode was set again."""
import struct
import uuid

from machine import variables as store
from test_gui_dialogs import FORM_AREA, changed, ready, to_boot

GLOBAL = store.GLOBAL_VARIABLE
NV = store.DEFAULT_ATTRIBUTES
OVMF_SHELL_FILE = "7C04A583-9E3E-4F1C-AD65-E05268D0B4D1"
OVMF_VOLUME = "7CB8BDC9-F8EB-4F34-AAEA-3EE4AF6516A1"
SHOWN = r"kova-setup: graphical setup at 1024x768"


def node(kind, subtype, payload):
    return struct.pack("<BBH", kind, subtype, 4 + len(payload)) + payload


def shell_option():
    path = (node(4, 7, uuid.UUID(OVMF_VOLUME).bytes_le) + node(4, 6, uuid.UUID(OVMF_SHELL_FILE).bytes_le)
            + node(0x7F, 0xFF, b""))
    arguments = "Shell.efi -nostartup -nomap".encode("utf-16le") + b"\0\0"
    return struct.pack("<IH", 1, len(path)) + "Override Shell\0".encode("utf-16le") + path + arguments


def test_a_boot_override_row_starts_its_option_and_setup_comes_back(start_machine, artifacts):
    # "OsIndications" asks for setup, so the shell does not start on its own.
    machine = start_machine(set_variables=[
        ("Boot0005", GLOBAL, NV, shell_option()),
        ("BootOrder", GLOBAL, NV, struct.pack("<H", 5)),
        ("OsIndications", GLOBAL, NV, struct.pack("<Q", 1)),
    ])
    machine.wait_for_log(SHOWN, timeout=180)
    machine.wait_for_screen(ready, "Main with its first item focused")
    boot = to_boot(machine)
    machine.press("end")
    # The page scrolls to its last row over a few frames.
    at_row = machine.wait_for_still_screen(changed(boot, FORM_AREA, 20), "the last row, the override entry, focused",
                                           box=FORM_AREA)
    artifacts.mkdir(parents=True, exist_ok=True)
    at_row.save(artifacts / "override_row.png")
    machine.press("ret")
    machine.wait_until(lambda: b"Shell> " in machine.serial(), "the shell's prompt")
    machine.type_text("exit\n")
    machine.wait_for_log(r"kova-setup: special control: boot entry \d+ returned 0\b")
    back = machine.wait_for_screen(
        lambda s: s.size == (1024, 768) and s.crop(FORM_AREA).differing_pixels(at_row.crop(FORM_AREA)) < 50,
        "setup back as it was")
    back.save(artifacts / "override_back.png")
