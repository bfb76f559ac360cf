#pragma once
// The image and package provider over the board's image packages (image_package.h) in the firmware volumes.

#include "common/status.h"

namespace kova::board {

Status InstallImageProvider();

}  // namespace kova::board
