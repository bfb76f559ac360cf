#pragma once
// The early phase's hand-off for the two update boot modes, as a board's firmware gives it after a capsule update
// request: the HOB list's hand-off header with the boot mode flash update (0x12) or recovery (0x20), and for flash
// update a capsule hand-off block naming the capsule in memory. Off unless a test asks: the machine's file
// "opt/kova/boot-mode" holds the mode (one byte) and "opt/kova/update-capsule" the capsule. The hand-off is given
// once for each machine (the variable "KovaBootModeGiven" remembers it), so the start after the update's reset is
// a normal one.

#include "common/status.h"

namespace kova::board {

// Replaces the configuration table's HOB list by a copy with the mode and the capsule; kNotStarted when no test
// asked or the hand-off was given before.
Status InstallUpdateBootMode();

}  // namespace kova::board
