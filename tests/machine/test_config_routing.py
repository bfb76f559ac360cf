"""Other drivers' settings under OVMF: the buffer stores that the registered form sets declare are read through
the firmware's own Config Routing, whole, as the variable cache reads them, and a setting routed to its driver
through it is kept across a reset."""
import re

import pytest

from test_probe import BUILD, Machine

# The stores of OVMF's drivers (one NIC) and of the board's own forms.
READ_WHOLE = {
    "SECUREBOOT_CONFIGURATION": 100,
    "TLS_AUTH_CONFIG_IFR_NVDATA": 74,
    "ISCSI_CONFIG_IFR_NVDATA": 17724,
    "VlanNvData": 104,
    "IP4_CONFIG2_IFR_NVDATA": 608,
    "IP6_CONFIG_IFR_NVDATA": 1592,
    "HTTP_BOOT_CONFIG_IFR_NVDATA": 662,
    "SetupActions": 2,
}


@pytest.fixture
def start(tmp_path):
    assert (BUILD / "config_echo.fv").exists(), "build config_echo.fv first (cmake --build build)"
    machines = []

    def starter() -> Machine:
        machines.append(Machine(tmp_path, BUILD / "config_echo.fv", ()))
        return machines[-1]

    yield starter
    for m in machines:
        m.stop()


def test_the_form_sets_stores_are_read_through_the_firmwares_routing(start):
    machine = start()
    machine.wait_for(r"kova-config: done")
    reads = {m.group(1): (int(m.group(2)), m.group(3))
             for m in re.finditer(r"kova-config: store (\S+) size (\d+) read (\w+)", machine.text())}
    for name, size in READ_WHOLE.items():
        assert reads.get(name) == (size, "0"), name


def test_the_platform_drivers_store_answers_under_another_name_than_its_form_declares(start):
    """OVMF's platform driver declares the store "MainFormState" in its form but answers for "PlatformConfig": a
    request by the form's name finds nothing, through the router and from the driver itself, and setup shows that
    form without values."""
    machine = start()
    machine.wait_for(r"kova-config: done")
    log = machine.text()
    assert "kova-config: store MainFormState size 36 read 800000000000000e" in log
    everything = re.search(r"kova-config: asked its driver for everything: 0 GUID=\w+&NAME=(\w+)&", log)
    assert everything, log
    name = bytes.fromhex(everything.group(1)).decode("utf-16-be")
    assert name == "PlatformConfig"


def test_a_resolution_routed_to_the_platform_driver_is_kept_across_a_reset(start):
    """The configuration goes through the firmware's Config Routing under the name that the driver answers for; the
    driver takes it at once, and after the reset the display runs in that mode and the driver reports it."""
    machine = start()
    machine.wait_for(r"kova-config: done")
    log = machine.text()
    before, after = log.split("kova-config: resetting", 1)
    assert 'kova-config: platform resolution: "Unset"' in before, before
    routed = re.search(r'kova-config: routed platform resolution 2: 0, now "(\d+)x(\d+)"', before)
    assert routed, before
    width, height = routed.groups()
    assert f'kova-config: platform resolution: "{width}x{height}"' in after, after
    assert re.search(rf"kova-config: display: mode 2 of \d+, {width}x{height}", after), after
