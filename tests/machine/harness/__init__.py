"""The machine-test harness: Kova Setup under QEMU and OVMF, driven like a person would."""

from machine import images, variables
from machine.qemu import OVMF_VARS

from harness.factory import MachineFactory
from harness.machine import DEFAULT_TIMEOUT, Machine, MachineCrashed, MachineError, MachineExited
from harness import screen
from harness.screen import Screen, ScreenMismatch, assert_matches

__all__ = ["DEFAULT_TIMEOUT", "Machine", "MachineCrashed", "MachineError", "MachineExited", "MachineFactory",
           "OVMF_VARS", "Screen", "ScreenMismatch", "assert_matches", "images", "screen", "variables"]
