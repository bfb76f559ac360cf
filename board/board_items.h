#pragma once
// "SIBoardItemControl": which of the board's POST and setup items are offered. Byte 1: the F8 boot menu, byte 7:
// the setup prompt under the logo, byte 9: the second logo, byte 24: the firmware update over the internet. The
// board writes its choice when the variable is missing and keeps what a user or a tool stored.

#include <array>
#include <cstddef>
#include <cstdint>

#include "common/status.h"

namespace kova::board {

inline constexpr size_t kBoardItemControlSize = 35;
std::array<uint8_t, kBoardItemControlSize> DefaultBoardItems();

Status InstallBoardItemControl();

}  // namespace kova::board
