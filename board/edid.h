#pragma once
// The monitor's EDID: the reference board's display reports a 1920 x 1080 panel whose preferred timing is its
// native format, as EDID Discovered and EDID Active on every display that arrives.

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/status.h"

namespace kova::board {

using EdidBlock = std::array<uint8_t, 128>;

// The 128-byte base block with its checksum.
EdidBlock BuildEdid(uint16_t width, uint16_t height);

Status InstallEdid();

}  // namespace kova::board
