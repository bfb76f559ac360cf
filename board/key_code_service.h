#pragma once
// The key-code input service on the console-input handle, over that handle's extended text input.

#include "common/status.h"

namespace kova::board {

Status InstallKeyCodeService();

}  // namespace kova::board
