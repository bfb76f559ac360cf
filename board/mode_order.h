#pragma once
// The order in which the board's displays list their modes. Code that takes "the first mode 1024 pixels wide"
// means 1024 x 768, the size the setup screens are drawn for, so that mode moves in front of the other 1024-wide
// modes; everything else keeps its place.

#include <cstdint>
#include <vector>

namespace kova::board {

struct ModeSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The device's mode number for each number that callers see; the identity when nothing needs to move.
std::vector<uint32_t> OrderModes(const std::vector<ModeSize>& modes);

}  // namespace kova::board
