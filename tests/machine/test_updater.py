"""Vi Revuz 3 under OVMF, driven as a person would: the method popup, the stick's ".cap"/".CAP" files and folders
(with a SATA disk beside it that is never browsed), the refusals of junk, truncated, empty, changed and foreign
images (none of whose code runs), the questions, the model, version and date of a good image, the bar, keys and
clicks that do nothing while it programs, the reset five seconds after the last message, and the new version at the
next start; a write that fails shows the flash driver's own text; the flash-update boot mode programs its capsule
without a question, and leaving the updater in recovery mode resets."""
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = ROOT / "build"
sys.path.insert(0, str(ROOT / "tools"))
from harness.capsules import good_capsule, refused_capsules  # noqa: E402
from harness.screen import near  # noqa: E402

MODEL = "VALEX-B100M-K"
TIMEOUT = 300
ENTER_UPDATER = ("EnterOvUpdate", "96569704-fcf8-4d11-9972-95c0e1ff65b7", 0x3, b"\x01")
SETUP_GUID = "ec87d643-eba4-4bb5-a1e5-3f3e36b20da9"
ACCENT = (0xF2, 0xB7, 0x00)
FILE_LIST = (326, 236, 976, 456)
READ_QUESTION, CONFIRM, LEAVE, BITLOCKER, NETWORK_STACK_QUESTION = 559, 556, 563, 641, 637
NOT_UEFI = "Selected file is not a UEFI BIOS!"
NOT_PROPER = "Selected file is not a proper BIOS!"


# The refused images' file names on the stick (one with a lower-case ".cap") and what the updater says of each.
REFUSALS = {"JUNK": ("JUNK.CAP", NOT_UEFI), "TRUNCATED": ("TRUNCATED.CAP", NOT_UEFI), "ZERO": ("ZERO.cap", NOT_UEFI),
            "CHANGED": ("CHANGED.CAP", NOT_PROPER), "OTHER": ("OTHER.CAP", NOT_PROPER)}


def refused_files() -> dict:
    return {REFUSALS[kind][0]: (image, REFUSALS[kind][1]) for kind, image in refused_capsules(MODEL).items()}


def highlight_top(screen, box=FILE_LIST):
    """The top row of the file list's accent highlight, or None."""
    left, top, right, bottom = box
    image = screen.image
    for y in range(top, bottom):
        accent = sum(1 for x in range(left, right, 4) if near(image.getpixel((x, y))[:3], ACCENT))
        if accent > (right - left) // 8:
            return y
    return None


class Updater:
    """The machine with the updater on its screen, and the steps a person takes there."""

    def __init__(self, machine):
        self.machine = machine

    def wait(self, pattern, after=0):
        return self.machine.wait_for_log(r"^kova-setup: updater: " + pattern, timeout=TIMEOUT, after=after)

    def key(self, name, then, after=None):
        mark = self.machine.log_mark() if after is None else after
        self.machine.press(name)
        return self.wait(then, after=mark)

    def answer_question(self, expected, mark):
        """Yes to the question that comes, past the drive-encryption notice when the machine asks it first."""
        asked = int(self.wait(r"asks (\d+)$", after=mark).group(1))
        if asked == BITLOCKER:
            mark = self.machine.log_mark()
            self.machine.press("ret")
            asked = int(self.wait(r"asks (\d+)$", after=mark).group(1))
        assert asked == expected
        return asked

    def move_down(self):
        before = highlight_top(self.machine.screenshot())
        self.machine.press("down")
        self.machine.wait_for_screen(lambda s: (highlight_top(s) or 0) > (before or 0), "the highlight to move down",
                                     timeout=TIMEOUT)

    def open_storage(self):
        self.wait(r"method popup$")
        self.key("ret", r"method storage$")
        self.key("ret", r"storage page$")
        # The drive list has the focus; choosing the stick lists it and focuses its folder.
        self.key("ret", r"folder fs\d+:\\$")
        self.machine.wait_for_screen(lambda s: highlight_top(s) is not None, "the file list to take the focus",
                                     timeout=TIMEOUT)

    def choose(self, then_question=READ_QUESTION):
        """Enter on the highlighted file and Yes to reading it."""
        mark = self.machine.log_mark()
        self.machine.press("ret")
        self.answer_question(then_question, mark)
        mark = self.machine.log_mark()
        self.machine.press("ret")
        return mark


def test_an_update_from_usb_refuses_bad_images_and_the_machine_starts_the_new_version(start_machine):
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    refused = refused_files()
    files = {"FW/GOOD.CAP": good.read_bytes(), **{name: data for name, (data, _) in refused.items()},
             "Mixed.Cap": b"not listed", "notes.txt": b"not listed"}
    machine = start_machine(usb_files=files, disk=True, set_variables=[ENTER_UPDATER])
    updater = Updater(machine)
    # The folder and the five images; neither "Mixed.Cap" nor "notes.txt".
    updater.wait(r"shown with 1 drives, 6 entries, internet 1$")
    setup_before = machine.variable("Setup", SETUP_GUID)
    updater.open_storage()
    assert machine.variable(*ENTER_UPDATER[:2]) == b"\x00", "entering clears the request"

    for index, (name, (data, message)) in enumerate(refused.items()):
        updater.move_down()
        mark = updater.choose()
        updater.wait(rf"file fs\d+:\\{name} of {len(data)} bytes$", after=mark)
        updater.wait(f"says {message}$", after=mark)
        updater.key("ret", r"ready$")
    log = machine.log()
    assert "flash driver of a new image started" not in log, "no refused image's code ran"
    assert "flash programmed" not in log

    # Up to the folder, into it, and the good image below "..".
    machine.press("home")
    machine.wait_for_screen(lambda s: highlight_top(s) is not None and highlight_top(s) < FILE_LIST[1] + 24,
                            "the highlight on the folder", timeout=TIMEOUT)
    updater.key("ret", r"folder fs\d+:\\FW\\$")
    updater.move_down()
    mark = updater.choose()
    updater.answer_question(CONFIRM, mark)
    updater.wait(rf"selected model {MODEL} version {version} date ", after=mark)
    machine.screenshot(machine.files.log.parent / "confirm.png")
    mark = machine.log_mark()
    machine.press("ret")
    updater.wait(r"programming$", after=mark)
    # Nothing a person does while it programs reaches the page.
    machine.press("esc")
    machine.press("ret")
    machine.click(945, 731)
    updater.wait(r"programmed 0$", after=mark)
    updater.wait(r"update done, resetting$", after=mark)
    during = machine.log()[mark:]
    assert f"asks {LEAVE}" not in during and "left" not in during

    # Nobody answers the message: the machine resets by itself and starts from the flash chip, new version.
    restart = machine.log_mark()
    machine.wait_for_log(r"^kova-board: volume of \d+ bytes from the flash chip$", timeout=TIMEOUT, after=restart)
    machine.wait_for_log(r"^kova-board: firmware: " + MODEL + " " + version.replace(".", r"\.") + " ",
                         timeout=TIMEOUT, after=restart)
    # The version line and Main's "Firmware Version" name the new version too.
    machine.wait_for_log(r"^kova-board: version record: " + version.replace(".", r"\.") + r"\.\d{4}\.\d{4}$",
                         after=restart)
    machine.wait_for_log(r"^kova-board: firmware strings: 0$", after=restart)
    assert machine.variable("Setup", SETUP_GUID) == setup_before, "the settings stay"


def test_a_failing_write_shows_the_flash_drivers_own_text(start_machine):
    machine = start_machine(usb_files={"GOOD.CAP": good_capsule().read_bytes()}, flash=False,
                            set_variables=[ENTER_UPDATER])
    updater = Updater(machine)
    updater.wait(r"shown with 1 drives, 1 entries, internet 1$")
    updater.open_storage()
    mark = updater.choose()
    updater.answer_question(CONFIRM, mark)
    machine.press("ret")
    updater.wait(r"update failed: The board has no flash chip\.$", after=mark)
    updater.key("ret", r"ready$")


def test_flash_update_boot_mode_programs_its_capsule_without_a_question(start_machine, tmp_path):
    good = good_capsule()
    version = good.stem.rsplit("_", 1)[1]
    (tmp_path / "mode").write_bytes(b"\x12")
    machine = start_machine(extra=["-fw_cfg", f"name=opt/kova/boot-mode,file={tmp_path / 'mode'}",
                                   "-fw_cfg", f"name=opt/kova/update-capsule,file={good}"])
    updater = Updater(machine)
    updater.wait(rf"flash update boot mode, capsule of {good.stat().st_size} bytes$")
    updater.wait(r"programmed 0$")
    updater.wait(r"update done, resetting$")
    assert "asks" not in machine.log() and "method popup" not in machine.log()
    restart = machine.log_mark()
    machine.wait_for_log(r"^kova-board: firmware: " + MODEL + " " + version.replace(".", r"\.") + " ",
                         timeout=TIMEOUT, after=restart)


def test_leaving_the_updater_in_recovery_mode_resets(start_machine, tmp_path):
    (tmp_path / "mode").write_bytes(b"\x20")
    machine = start_machine(extra=["-fw_cfg", f"name=opt/kova/boot-mode,file={tmp_path / 'mode'}"])
    updater = Updater(machine)
    updater.wait(r"shown with 1 drives, \d+ entries, internet 1$")
    mark = machine.log_mark()
    machine.press("esc")
    updater.answer_question(LEAVE, mark)
    restart = machine.log_mark()
    machine.press("ret")
    machine.wait_for_log(r"^kova-board: started$", timeout=TIMEOUT, after=restart)
    machine.wait_for_log(r"^kova-setup: ", timeout=TIMEOUT, after=restart)
    assert "method popup" not in machine.log()[:restart]


def test_with_the_network_stack_off_yes_resets_into_the_updater(start_machine):
    machine = start_machine(set_variables=[ENTER_UPDATER])
    updater = Updater(machine)
    updater.wait(r"method popup$")
    internet_method = (633, 391)
    for then in (r"method internet$", rf"asks {NETWORK_STACK_QUESTION}$"):
        mark = machine.log_mark()
        machine.click(*internet_method)
        updater.wait(then, after=mark)
    mark = machine.log_mark()
    machine.press("ret")
    updater.wait(r"network stack enabled: 0$", after=mark)
    machine.wait_for_log(r"^kova-board: started$", timeout=TIMEOUT, after=mark)
    updater.wait(r"shown with ", after=mark)
    assert machine.variable("NetworkStackVar", "d1405d16-7afc-4695-bb12-41459d3695a2")[0] == 1
