#include <gtest/gtest.h>

#include <cstring>

#include "toolkit/controls/value_text.h"

namespace kova::toolkit {
namespace {

using Kind = WidgetValueKind;
using Display = NumberDisplay;

Bytes Number(uint64_t value, size_t width) {
  Bytes bytes(width);
  std::memcpy(bytes.data(), &value, width);
  return bytes;
}

Bytes Time(uint16_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute, uint8_t second) {
  TimeValue t{};
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  Bytes bytes;
  AppendBytes(bytes, t);
  return bytes;
}

TEST(WidgetValueToText, ShowsEachKindAsTheFormShowsIt) {
  const struct {
    Bytes value;
    Kind kind;
    Display display;
    std::optional<std::u16string> text;
  } cases[] = {
      {Number(0xFFFFFFFF, 4), Kind::kU32, Display::kSignedDecimal, u"4294967295"},
      {Number(0xFF, 1), Kind::kI8, Display::kSignedDecimal, u"-1"},
      {Number(0xFF, 1), Kind::kI8, Display::kHex, u"FFFFFFFFFFFFFFFF"},
      {Number(~uint64_t{0}, 8), Kind::kU64, Display::kUnsignedDecimal, u"18446744073709551615"},
      {Number(uint64_t{1} << 63, 8), Kind::kI64, Display::kSignedDecimal, u"-9223372036854775808"},
      {Number(0x1A2B, 2), Kind::kU16, Display::kHex, u"1A2B"},
      {Number(0, 1), Kind::kU8, Display::kSignedDecimal, u"0"},
      {Number(5, 1), Kind::kU32, Display::kSignedDecimal, std::nullopt},  // too few bytes
      {Number(2, 1), Kind::kBoolean, Display::kSignedDecimal, u"1"},
      {Number(0, 1), Kind::kBoolean, Display::kSignedDecimal, u"0"},
      {Time(2024, 12, 31, 23, 5, 9), Kind::kDate, Display::kSignedDecimal, u"12/31/2024"},
      {Time(2024, 12, 31, 23, 5, 9), Kind::kTime, Display::kSignedDecimal, u"23:05:09"},
      {Time(2024, 12, 31, 23, 5, 9), Kind::kShortTime, Display::kSignedDecimal, u"23:05"},
      {TextValue(u"Auto"), Kind::kText, Display::kSignedDecimal, u"Auto"},
      {TextValue(u"secret"), Kind::kPassword, Display::kSignedDecimal, u"secret"},
      {Bytes{'A', 0, 'B'}, Kind::kText, Display::kSignedDecimal, u"A"},  // an odd last byte is no character
      {Number(1, 4), Kind::kNone, Display::kSignedDecimal, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WidgetValueToText(c.value, c.kind, c.display), c.text) << static_cast<int>(c.kind);
  }
}

TEST(WidgetTextToValue, ParsesNumbersByTheDisplayAndRefusesWhatDoesNotFit) {
  using Outcome = TextToValue::Outcome;
  const struct {
    std::u16string text;
    Kind kind;
    Display display;
    Outcome outcome;
    uint64_t value;
  } cases[] = {
      {u"1A", Kind::kU8, Display::kSignedDecimal, Outcome::kValue, 1},  // decimal stops at the letter
      {u"1A", Kind::kU8, Display::kHex, Outcome::kValue, 26},
      {u"-5", Kind::kI8, Display::kHex, Outcome::kInvalid, 0},
      {u"  -100", Kind::kI8, Display::kSignedDecimal, Outcome::kValue, static_cast<uint64_t>(-100)},
      {u"18446744073709551615", Kind::kU64, Display::kUnsignedDecimal, Outcome::kValue, ~uint64_t{0}},
      {u"18446744073709551616", Kind::kU64, Display::kUnsignedDecimal, Outcome::kInvalid, 0},
      {u"9223372036854775808", Kind::kI64, Display::kSignedDecimal, Outcome::kInvalid, 0},
      {u"-9223372036854775808", Kind::kI64, Display::kSignedDecimal, Outcome::kValue, uint64_t{1} << 63},
      {u"-3", Kind::kU8, Display::kUnsignedDecimal, Outcome::kInvalid, 0},
      {u"12345678901234567", Kind::kU64, Display::kHex, Outcome::kInvalid, 0},  // 17 digits
      {u"", Kind::kU32, Display::kHex, Outcome::kValue, 0},
      {u"x", Kind::kBoolean, Display::kSignedDecimal, Outcome::kUnchanged, 0},
      {u"x", Kind::kTime, Display::kSignedDecimal, Outcome::kUnchanged, 0},
      {u"10:00", Kind::kShortTime, Display::kSignedDecimal, Outcome::kInvalid, 0},
  };
  for (const auto& c : cases) {
    const TextToValue result = WidgetTextToValue(c.text, c.kind, c.display);
    ASSERT_EQ(result.outcome, c.outcome) << std::string(c.text.begin(), c.text.end());
    if (c.outcome != Outcome::kValue) continue;
    ASSERT_EQ(result.value.size(), 8u);
    EXPECT_EQ(LoadUnaligned<uint64_t>(result.value.data()), c.value);
  }
  const TextToValue text = WidgetTextToValue(u"Name", Kind::kText, Display::kSignedDecimal);
  EXPECT_EQ(ReadValueText(text.value), u"Name");
}

TEST(CountValueDigits, CountsTheSignAndTheDigitsOfTheDisplay) {
  const struct {
    Bytes value;
    Kind kind;
    Display display;
    uint16_t digits;
  } cases[] = {
      {Number(static_cast<uint8_t>(-120), 1), Kind::kI8, Display::kSignedDecimal, 4},
      {Number(0, 1), Kind::kI8, Display::kSignedDecimal, 0},
      {Number(100, 1), Kind::kU8, Display::kUnsignedDecimal, 3},
      {Number(0xFFF, 2), Kind::kU16, Display::kHex, 3},
      {TextValue(u"abc"), Kind::kText, Display::kSignedDecimal, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(CountValueDigits(c.value, c.display, c.kind), c.digits);
}

}  // namespace
}  // namespace kova::toolkit
