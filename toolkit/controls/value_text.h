#pragma once
// How a control's bound value is shown and edited: the value kinds, and the conversions between value bytes and the
// text a control displays. Numbers follow the form display flags (signed decimal, unsigned decimal, unsigned hex);
// dates and times use the firmware's time layout.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kova::toolkit {

enum class WidgetValueKind : uint32_t {
  kNone = 0,
  kU8 = 101,
  kU16 = 102,
  kU32 = 103,
  kU64 = 104,
  kText = 105,
  kOption = 106,  // bound data: the chosen option's index; shown as its text
  kBoolean = 107,
  kDate = 108,
  kTime = 109,
  kI8 = 110,
  kI16 = 111,
  kI32 = 112,
  kI64 = 113,
  kPassword = 114,
  kPlainText = 115,
  kShortTime = 116,
  kOptionText = 117,  // bound data: the chosen option's text
};

enum class NumberDisplay : uint8_t { kSignedDecimal = 0x00, kUnsignedDecimal = 0x10, kHex = 0x20 };

bool IsNumericKind(WidgetValueKind kind);
bool IsSignedKind(WidgetValueKind kind);
// Bytes of a numeric kind's value; 0 for the others.
size_t NumericWidth(WidgetValueKind kind);

// The date and time fields of the firmware's time record, in its layout.
struct TimeValue {
  uint16_t year;
  uint8_t month;
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t pad1;
  uint32_t nanosecond;
  int16_t time_zone;
  uint8_t daylight;
  uint8_t pad2;
};
static_assert(sizeof(TimeValue) == 16);

// A numeric value widened to 64 bits: unsigned kinds zero-extended, signed kinds sign-extended. None for other kinds
// or when the bytes are too few.
std::optional<uint64_t> ReadValueByKind(ByteView value, WidgetValueKind kind);
// The text of a UTF-16 value: up to its terminator or the end of the bytes.
std::u16string ReadValueText(ByteView value);
Bytes TextValue(std::u16string_view text);  // terminated

// The text a control shows for a value; none for kinds without text or too few bytes.
std::optional<std::u16string> WidgetValueToText(ByteView value, WidgetValueKind kind, NumberDisplay display);
// Hour and minute, with seconds for kind 109; only kinds 109 and 116 give text.
std::optional<std::u16string> FormatTimeText(ByteView value, WidgetValueKind kind, bool without_seconds);

// What edited text becomes.
struct TextToValue {
  enum class Outcome { kValue, kInvalid, kUnchanged } outcome = Outcome::kInvalid;
  Bytes value;  // 8 bytes for numbers, terminated UTF-16 for texts
};
TextToValue WidgetTextToValue(std::u16string_view text, WidgetValueKind kind, NumberDisplay display);

std::u16string Int64ToDecimalText(int64_t value);
// Every character a hex digit (an empty text is 0); at most 16 digits.
std::optional<uint64_t> ParseHexText(std::u16string_view text);
// Characters a number needs under the display flag (a minus sign counts); 0 for the value 0 and for other kinds.
uint16_t CountValueDigits(ByteView value, NumberDisplay display, WidgetValueKind kind);

}  // namespace kova::toolkit
