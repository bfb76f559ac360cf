#pragma once
// The display-mode filter: every Graphics Output that arrives lists its modes in the board's order (mode_order.h).
// Mode numbers in the interface's mode record stay the device's own; its size is what callers read there.

#include "common/status.h"

namespace kova::board {

// Filters the displays that exist now and every one that arrives later.
Status InstallDisplayModeFilter();

}  // namespace kova::board
