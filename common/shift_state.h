#pragma once
// Whether a key's shift state satisfies a wanted one, as hot keys, key bindings and key filters compare them.

#include <cstdint>

namespace kova {

// The firmware's shift-state bits: the valid bit and the left/right pairs of the modifiers.
inline constexpr uint32_t kShiftValidBit = 0x80000000;
inline constexpr uint32_t kShiftPairs[] = {0x003, 0x00C, 0x030, 0x0C0};  // Shift, Control, Alt, Logo

// The valid bit is ignored; where `wanted` names both keys of a pair, either key (or both) satisfies it; every
// other bit must be equal.
constexpr bool MatchShiftState(uint32_t wanted, uint32_t state) {
  wanted &= ~kShiftValidBit;
  state &= ~kShiftValidBit;
  for (const uint32_t pair : kShiftPairs) {
    if ((wanted & pair) == pair) {
      if ((state & pair) == 0) return false;
      wanted &= ~pair;
      state &= ~pair;
    }
  }
  return wanted == state;
}

}  // namespace kova
