/*
 * Checks the small conversions between numbers, bytes and wide text, above all where they stop
 * reading or drop something.
 */
#include "common/wide_text.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

TEST(StrToNumber, ReadsTheLeadingNumber) {
  // Reading stops at the first character that does not belong: 1fZ is 1 * 16 + 15 = 31. A minus
  // sign counts only for the signed kind, and text without leading digits gives 0.
  const struct {
    std::u16string_view text;
    NumberText kind;
    int64_t value;
  } cases[] = {
      {u"1fZ", NumberText::kHexadecimal, 31},    {u"FfX", NumberText::kHexadecimal, 255},
      {u"123abc", NumberText::kDecimal, 123},    {u"-12", NumberText::kDecimal, 0},
      {u"-12", NumberText::kSignedDecimal, -12}, {u"", NumberText::kSignedDecimal, 0},
      {u"x1", NumberText::kHexadecimal, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StrToNumber(c.text, c.kind), c.value) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(TwoDigitString, PadsOneDigit) {
  EXPECT_EQ(TwoDigitString(0), u"00");
  EXPECT_EQ(TwoDigitString(7), u"07");
  EXPECT_EQ(TwoDigitString(10), u"10");
  EXPECT_EQ(TwoDigitString(123), u"123");
}

TEST(BufferToConfigHex, SmallValuesAreNumbersAndLongerOnesText) {
  // Up to 8 bytes are written as one number, last byte first. Longer data is read as 16-bit
  // characters up to a zero, so the z behind the terminator is dropped, as is the odd ninth byte
  // of the last case.
  const struct {
    Bytes data;
    std::u16string text;
  } cases[] = {
      {{0x34, 0x12}, u"1234"},
      {{0xAB}, u"AB"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, u"0807060504030201"},
      {{}, u""},
      {{'A', 0, 'b', 0, 0, 0, 'z', 0, 0, 0}, u"00410062"},
      // No terminator within the data: the text ends with the data.
      {{'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E', 0}, u"00410042004300440045"},
      {{'A', 0, 'B', 0, 'C', 0, 'D', 0, 'E'}, u"0041004200430044"},
  };
  for (const auto& c : cases) EXPECT_EQ(BufferToConfigHex(c.data), c.text) << c.data.size();
}

TEST(WideText, AsciiAndWideConvertByteForByte) {
  EXPECT_EQ(AsciiToWide("en-US"), u"en-US");
  EXPECT_EQ(WideToAscii(u"fr-FR"), "fr-FR");
  // Only the low byte survives: 0x0141 becomes 0x41.
  EXPECT_EQ(WideToAscii(u"\u0141"), "\x41");
}

}  // namespace
}  // namespace kova::test
