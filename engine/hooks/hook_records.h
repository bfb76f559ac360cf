#pragma once
// The records that the key, click and colour hooks hand to their handlers.

#include <array>
#include <cstddef>
#include <cstdint>

namespace kova::engine {

// A key as the firmware's key-code input service reports it.
struct KeyRecord {
  uint16_t scan_code;
  char16_t character;
  uint32_t shift_state;  // bit 31: the state is valid
  uint8_t toggle_state;  // bit 6: a partial key
  uint8_t reserved1[3];
  uint32_t key_code;
  uint32_t reserved2;
};
static_assert(sizeof(KeyRecord) == 20);
static_assert(offsetof(KeyRecord, toggle_state) == 8 && offsetof(KeyRecord, key_code) == 12);

inline constexpr uint32_t kShiftStateValid = 0x80000000;
inline constexpr uint8_t kTogglePartialKey = 0x40;

// A click on the text screen, in cells.
struct ClickRecord {
  uint32_t row;
  uint32_t column;
  uint32_t kind;
};

// The colours and attribute bytes of the engine's popups and controls, taken by position.
using ColorScheme = std::array<uint8_t, 15>;

}  // namespace kova::engine
