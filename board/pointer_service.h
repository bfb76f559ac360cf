#pragma once
// The pointer service over the USB tablets and mice that no firmware driver binds: their interrupt endpoint is
// read directly, with no class requests. It is installed also when no pointing device exists (it then reports no
// movement and no buttons), and it takes up devices that arrive later.

#include "common/status.h"

namespace kova::board {

Status InstallPointerService();

}  // namespace kova::board
