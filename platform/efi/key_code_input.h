#pragma once
// The board's key-code input service: the extended console input, with the physical key that was pressed. The
// front end reads keys through it where it exists and drops the type-ahead of a pass.

#include <cstddef>

#include "platform/efi/simple_text_input.h"

namespace kova::efi {

// The physical key, by its position on the keyboard, as the HII keyboard layouts number them.
enum class KeyPosition : uint32_t {
  kLeftControl = 0,
  kA0 = 1,
  kLeftAlt = 2,
  kSpaceBar = 3,
  kA2 = 4,
  kA3 = 5,
  kA4 = 6,
  kRightControl = 7,
  kLeftArrow = 8,
  kDownArrow = 9,
  kRightArrow = 10,
  kZero = 11,
  kPeriod = 12,
  kEnter = 13,
  kLeftShift = 14,
  kB0 = 15,
  kB1 = 16,  // B1..B10: the bottom letter row, from Z
  kB10 = 25,
  kRightShift = 26,
  kUpArrow = 27,
  kOne = 28,
  kTwo = 29,
  kThree = 30,
  kCapsLock = 31,
  kC1 = 32,  // C1..C12: the home row, from A
  kC12 = 43,
  kFour = 44,
  kFive = 45,
  kSix = 46,
  kPlus = 47,
  kTab = 48,
  kD1 = 49,  // D1..D13: the top letter row, from Q
  kD13 = 61,
  kDelete = 62,
  kEnd = 63,
  kPageDown = 64,
  kSeven = 65,
  kEight = 66,
  kNine = 67,
  kE0 = 68,  // E0..E12: the digit row, from the grave accent
  kE12 = 80,
  kBackSpace = 81,
  kInsert = 82,
  kHome = 83,
  kPageUp = 84,
  kNumLock = 85,
  kSlash = 86,
  kAsterisk = 87,
  kMinus = 88,
  kEsc = 89,
  kF1 = 90,
  kF12 = 101,
  kPrint = 102,
  kScrollLock = 103,
  kPause = 104,
  kNone = 0xFFFFFFFF,
};

// One key stroke: the extended key data, then the physical key.
struct KeyCodeRecord {
  InputKey key;
  uint32_t shift_state;  // kShiftStateValid and the modifiers held
  uint8_t toggle_state;  // kToggleStateValid, the lock states and kKeyStateExposed (a partial key)
  uint8_t reserved1[3];
  KeyPosition position;
  uint32_t reserved2;
};
static_assert(sizeof(KeyCodeRecord) == 20);
static_assert(offsetof(KeyCodeRecord, shift_state) == 4 && offsetof(KeyCodeRecord, toggle_state) == 8 &&
              offsetof(KeyCodeRecord, position) == 12);

struct KeyCodeInputProtocol {
  static constexpr Guid kGuid = {0x0ADFB62D, 0xFF74, 0x484C, {0x89, 0x44, 0xF8, 0x5C, 0x4B, 0xEA, 0x87, 0xA8}};

  Status(EFIAPI* reset)(KeyCodeInputProtocol* self, bool extended_verification);
  // kNotReady when no key is waiting.
  Status(EFIAPI* read_key)(KeyCodeInputProtocol* self, KeyCodeRecord* record);
  Event wait_for_key;
};
static_assert(sizeof(KeyCodeInputProtocol) == 24 && offsetof(KeyCodeInputProtocol, read_key) == 8);

}  // namespace kova::efi
