#pragma once
// What a key or a click means to the setup: the engine's action codes, which the key decoder produces and every
// control and text-mode object consumes.

#include <cstdint>

namespace kova {

enum class EngineAction : uint8_t {
  kNone = 0,
  kLeft = 1,
  kRight = 2,
  kUp = 3,
  kDown = 4,
  kPageUp = 5,
  kPageDown = 6,
  kTab = 7,
  kShiftTab = 8,
  kEnter = 9,
  kPlus = 10,
  kMinus = 11,
  kBackspace = 12,
  kEscape = 13,
  kLetter = 14,
  kDigit = 15,
  kLetterK = 16,
  kLetterM = 17,
  kHome = 18,
  kEnd = 19,
  kClick1 = 20,
  kClick2 = 21,
  kClick3 = 22,
  kSpace = 24,
};

}  // namespace kova
