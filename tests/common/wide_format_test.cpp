/*
 * Checks the wide-character formatter and the names of status codes that its %r prints. One table
 * covers the conversions, including missing and mismatched arguments, and further tests cover the
 * bounded buffer, refused input and huge widths. The last test asks for status names directly,
 * class by class.
 */
#include "common/wide_format.h"

#include <gtest/gtest.h>

#include "common/status_name.h"

namespace kova::test {
namespace {

// Sixteen bytes without padding. The first three fields print as numbers and data4 byte by byte,
// so 0x85, 0x60 gives 8560.
struct TestGuid {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};

TEST(FormatWide, ConversionsPrintTheirArguments) {
  const TestGuid guid{0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0xEB, 0x37, 0x1A}};
  const struct {
    // Only a label for a failure message; the format under test is the one inside the Sprintf
    // call. Among the less obvious results, zero padding goes before the sign (00-42), %8s ignores
    // its width, and %d keeps the low 32 bits: 5000000000 - 2^32 = 705032704. An unknown %q prints
    // its letter and uses up no argument, so the 7 goes to the %d after it.
    std::u16string format;
    std::u16string expected;
    std::u16string actual;
  } cases[] = {
      {u"%05d", u"00-42", Sprintf(u"%05d", -42)},
      {u"%5d", u"  -42", Sprintf(u"%5d", -42)},
      {u"%5x", u"   ff", Sprintf(u"%5x", 255)},
      {u"%lX", u"8000000000000003", Sprintf(u"%lX", Status::kUnsupported)},
      {u"%x of -1", u"ffffffff", Sprintf(u"%x", -1)},
      {u"%ld", u"-5000000000", Sprintf(u"%ld", int64_t{-5000000000})},
      {u"%d of a 64-bit value", u"705032704", Sprintf(u"%d", int64_t{5000000000})},
      {u"%*d", u"  7", Sprintf(u"%*d", 3, 7)},
      {u"%8s", u"ab", Sprintf(u"%8s", u"ab")},
      {u"%S", u"ascii", Sprintf(u"%S and", "ascii").substr(0, 5)},
      {u"%a", u"x", Sprintf(u"%a", std::string_view("x"))},
      {u"%a of a high byte", u"\xFFE9", Sprintf(u"%a", "\xE9")},
      {u"%c", u"Z", Sprintf(u"%c", u'Z')},
      {u"%g", u"fe612b72-203c-47b1-8560-a66d94eb371a", Sprintf(u"%g", &guid)},
      {u"%G", u"FE612B72-203C-47B1-8560-A66D94EB371A", Sprintf(u"%G", &guid)},
      {u"%r not found", u"EFI_NOT_FOUND", Sprintf(u"%r", Status::kNotFound)},
      {u"%r success", u"EFI_SUCCESS", Sprintf(u"%r", Status::kSuccess)},
      {u"%r unnamed", u"Status Code(40)", Sprintf(u"%r", kErrorBit | 64)},
      {u"%%", u"100%", Sprintf(u"100%%")},
      {u"%q", u"q7", Sprintf(u"%q%d", 7)},
      {u"missing argument", u"[]", Sprintf(u"[%s]")},
      {u"wrong kind", u"[0]", Sprintf(u"[%d]", u"text")},
      {u"NUL ends the format", u"ab", Sprintf(std::u16string_view(u"ab\0cd", 5))},
  };
  for (const auto& c : cases) EXPECT_EQ(c.actual, c.expected) << std::string(c.format.begin(), c.format.end());
}

TEST(FormatWide, TheBufferCountsCharactersWithTheTerminator) {
  char16_t buffer[8];
  const struct {
    // Capacity 5 leaves room for 1234 and the terminator, and the return value counts only the
    // four characters.
    size_t capacity;
    int written;
    std::u16string text;
  } cases[] = {{5, 4, u"1234"}, {1, 0, u""}, {7, 6, u"123456"}, {8, 6, u"123456"}};
  for (const auto& c : cases) {
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(UnicodeSPrint(std::span(buffer, c.capacity), u"%d", 123456), c.written) << c.capacity;
    EXPECT_EQ(std::u16string(buffer), c.text);
    // Capacity 8 is the whole array, so there is no element behind it to look at.
    if (c.capacity < 8) {
      EXPECT_EQ(buffer[c.capacity], u'#') << "wrote past the capacity";
    }
  }
}

TEST(FormatWide, NoBufferOrNoFormatIsRefused) {
  char16_t buffer[4];
  // Refusal is -1, which sets it apart from the 0 that a buffer with room for the terminator alone
  // returns.
  EXPECT_EQ(UnicodeSPrint(std::span<char16_t>(), u"x"), -1);
  EXPECT_EQ(UnicodeSPrint(std::span(buffer), std::u16string_view()), -1);
}

TEST(FormatWide, AHugeWidthIsBounded) {
  // The width is too large for 32 bits in the format, and the largest 32-bit signed value as an
  // argument; both must stay within 1024 characters.
  EXPECT_LE(Sprintf(u"%99999999999999d", 1).size(), 1024u);
  EXPECT_LE(Sprintf(u"%*d", 0x7FFFFFFF, 1).size(), 1024u);
}

TEST(StatusCodeName, EachClassHasItsNames) {
  const struct {
    // The top bit marks errors, and bits 61 and 62 select separate groups with names of their own:
    // 2 is a different name in each. An empty name below stands for a value that has none, such as
    // error 31 or an error with code 0.
    uint64_t value;
    std::string_view name;
  } cases[] = {
      {0, "EFI_SUCCESS"},
      {4, "EFI_WARN_BUFFER_TOO_SMALL"},
      {5, ""},
      {1ull << 61 | 1, "EFI_WARN_INTERRUPT_SOURCE_QUIESCED"},
      {kErrorBit | 14, "EFI_NOT_FOUND"},
      {kErrorBit | 30, "EFI_UNDEFINED_30"},
      {kErrorBit | 31, ""},
      {kErrorBit | 0, ""},
      {kErrorBit | 1ull << 61 | 2, "EFI_NOT_AVAILABLE_YET"},
      {kErrorBit | 1ull << 62 | 2, "EFI_DBE_BOF"},
      {kErrorBit | 1ull << 62 | 0, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StatusCodeName(static_cast<Status>(c.value)).value_or(""), c.name) << std::hex << c.value;
  }
}

}  // namespace
}  // namespace kova::test
