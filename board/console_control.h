#pragma once
// Console Control: the console's screen mode (text or graphics) and the input lock of older firmware, for drivers
// that still ask for them.

#include "common/status.h"

namespace kova::board {

Status InstallConsoleControl();

}  // namespace kova::board
