"""The setup engine over real firmware: the forms of every driver that OVMF starts, and of a test driver with what
OVMF's forms lack, are parsed; their values are read through the firmware's Config Routing; an edit goes to the
driver, a save routes it to its store, and what was saved before a reset is there after it."""
import re

import pytest

from test_probe import BUILD, Machine

# Form sets that OVMF's drivers register with one NIC (File Explorer three times, one Driver Health set aside).
FIRMWARE_FORM_SETS = ["Secure Boot Configuration", "iSCSI Configuration", "Tls Auth Configuration",
                      "RAM Disk Configuration", "OVMF Platform Configuration", "VLAN Configuration",
                      "IPv4 Network Configuration", "IPv6 Network Configuration", "HTTP Boot Configuration"]


@pytest.fixture(scope="module")
def echo(tmp_path_factory):
    """One machine for the module: its two starts (before and after the reset) serve both tests."""
    assert (BUILD / "forms_echo.fv").exists(), "build forms_echo.fv first (cmake --build build)"
    machine = Machine(tmp_path_factory.mktemp("echo"), BUILD / "forms_echo.fv")
    yield machine
    machine.stop()


def test_every_form_set_is_parsed_read_edited_saved_and_kept_across_a_reset(echo):
    echo.wait_for(r"kova-echo: done")
    log = echo.text()
    log = log[:log.index("kova-echo: done")]
    assert re.search(r"kova-echo: driver start: 0\b", log), log
    # The driver removed the firmware's browser: one serves the platform, in both starts.
    assert re.findall(r"kova-echo: form browsers: (\d+)", log) == ["1", "1"]
    assert re.findall(r"kova-echo: prepared: (\w+)", log) == ["0", "0"]

    sets = {m.group(1): (int(m.group(2)), int(m.group(3)))
            for m in re.finditer(r'kova-echo: form set "([^"]*)": (\d+) questions, (\d+) with values', log)}
    for title in FIRMWARE_FORM_SETS + ["Echo forms"]:
        assert title in sets, (title, sets)
    total = re.findall(r"kova-echo: parsed (\d+) form sets, (\d+) questions", log)[0]
    assert int(total[0]) >= 11 and int(total[1]) > 300, total
    # Every buffer store of a form set is read through the routing, but the platform driver's: its form names the
    # store "MainFormState" and the driver answers only for "PlatformConfig", so setup shows that form without
    # values (test_config_routing.py).
    empty = re.findall(r"kova-echo: store (\S+) size \d+: empty", log)
    assert set(empty) <= {"MainFormState"}, empty

    # A change goes through the firmware's routing to its driver and stays across the reset. Most firmware drivers
    # accept a routed change of one question but keep their own answer, so the test driver's store shows it; the
    # IPv4 driver's whole configuration follows below.
    assert "kova-echo: saved the echo level: 1" in log
    assert "kova-echo-driver: routed EchoConfig level 42" in log
    assert "kova-echo: after the reset the echo level is 42" in log
    routed = re.findall(r"kova-echo: changed (\S+) at \d+ from \w+ to \w+; saved (\d)", log)
    assert routed and all(saved == "1" for _, saved in routed), routed
    # Where a firmware driver kept its old value, the changed bytes alone fare no better, through the router or
    # given to the driver's own Config Access past it: the driver drops what it is given, whatever the form of
    # the configuration. (test_config_routing.py shows a routed setting that a driver does keep.)
    alone = re.findall(r"kova-echo: (\S+) at \d+ alone: routed (\w+), answers (\w+); to its driver (\w+), "
                       r"answers (\w+)", log)
    assert len({name for name, *_ in alone}) >= 4, alone
    for name, routed_status, routed_answer, direct_status, direct_answer in alone:
        assert routed_status == direct_status == "0" and routed_answer == direct_answer, name

    # The IPv4 driver keeps a whole configuration: its questions, found by their prompts in the parsed form, go
    # from the firmware's default to a static address in the cache, each edit told to the driver; the save routes
    # the store to the driver through the firmware's routing, and the driver answers with it from then on, also
    # when the engine reads its store after the reset.
    static = ("Configured 1, Enable DHCP 0, Local IP Address 192.168.100.5, Local NetMask 255.255.255.0, "
              "Local Gateway 192.168.100.1")
    assert "kova-echo: ip4 before: Configured 0, Enable DHCP 0, Local IP Address -" in log, log
    assert f"kova-echo: ip4 cached: {static}" in log
    assert "kova-echo: ip4 before the save its driver answers Configured 0" in log
    assert f"kova-echo: ip4 saved 1; its driver answers {static}" in log
    assert f"kova-echo: after the reset ip4 is read as {static}" in log


def test_the_test_drivers_forms_behave_as_their_opcodes_say(echo):
    echo.wait_for(r"kova-echo: done")
    log = echo.text()
    log = log[log.index("kova-echo: after the reset"):log.index("kova-echo: done")]
    kinds = re.search(r"kova-echo: echo kinds: password (\d+), ordered list (\d+), efi store (\d+), "
                      r"name/value (\d+), refresh (\d+), group (\d+), no-submit (\d+)", log)
    assert kinds and all(int(n) >= 1 for n in kinds.groups()), log
    assert "kova-echo: name/value level 1234" in log
    # Level 0 + 1 = 1 hides the first question; "ab" + "cd" = "abcd" grays the second.
    assert "kova-echo: edit level to 0: 0, cached 0" in log
    assert "kova-echo: conditions at level 0: arithmetic 1, strings 3" in log
    assert "kova-echo: conditions at level 7: arithmetic 0, strings 3" in log

    # CHANGING with the new value while the browser still holds the old one, then CHANGED.
    edit = log.index("kova-echo: edit level to 7:")
    assert "kova-echo-driver: changing to 7, browser holds 0" in log[:edit]
    assert "kova-echo-driver: changed to 7, browser holds 7" in log[:edit]
    assert re.search(r"kova-echo: edit level to 160: \w+, cached 7", log), "a refused change keeps the old value"

    # A true no-submit-if shows its message and nothing is written.
    refused = log.index("kova-echo: save at level 99: 0")
    assert 'kova-echo: message "Value must not be 99"' in log[edit:refused]
    assert "kova-echo-driver: routed" not in log[edit:refused]
    saved = log.index("kova-echo: save at level 7: 1")
    assert "kova-echo-driver: routed EchoConfig level 7" in log[refused:saved]
    assert "kova-echo-driver: routed NamedLevel=4321" in log[refused:saved]
    assert "kova-echo: efi store holds beef" in log

    assert re.search(r"kova-echo: refresh groups served: [1-9]", log), log
    replaced = re.search(r"kova-echo: replaced forms 0: pages (\S+) before, (\S+) after", log)
    assert replaced and replaced.group(1) == replaced.group(2), log
