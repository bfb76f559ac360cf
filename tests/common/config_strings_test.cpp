/*
 * Exercises the text form in which configuration settings travel: a header of GUID, name and path,
 * then blocks of offset, width and value. The tests build headers and read them back, check the
 * order of keys, convert values between bytes and hex digits, and cut a response down to its
 * request. Two byte orders meet here: the GUID and path are spelled in stored order, while values
 * are spelled as numbers, highest byte first.
 */
#include "common/config_strings.h"

#include <gtest/gtest.h>

#include "common/config_blocks.h"
#include "common/wide_text.h"

namespace kova {
namespace {

// Sixteen bytes 00, 01, ... 0F in stored order.
using GuidBytes = std::array<uint8_t, 16>;
constexpr GuidBytes kCountingGuid = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

TEST(ConfigHeader, SpellsGuidNameAndPathInStoredOrder) {
  const Bytes path = {0x01, 0x04, 0x14, 0x00, 0x7F, 0xFF, 0x04, 0x00};
  // Each character of the name takes four digits as a number, so S (0x53) is 0053, while the path
  // bytes follow one another as stored.
  EXPECT_EQ(BuildConfigHeader(kCountingGuid, u"S", path),
            u"GUID=000102030405060708090a0b0c0d0e0f&NAME=0053&PATH=010414007fff0400");
  EXPECT_EQ(BuildConfigHeader(kCountingGuid, u"", {}), u"GUID=000102030405060708090a0b0c0d0e0f&NAME=&PATH=");
}

TEST(ConfigHeader, ReadsBackGuidAndName) {
  const std::u16string header = BuildConfigHeader(kCountingGuid, u"Setup", Bytes{0x7F, 0xFF, 0x04, 0x00});
  const auto names = ParseHeaderNames(header);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->guid<GuidBytes>(), kCountingGuid);
  EXPECT_EQ(names->name, u"Setup");
  // The end of the parsed names is the position just after the name's digits, where the path part
  // begins.
  EXPECT_EQ(header.substr(names->end, 6), u"&PATH=");
  EXPECT_EQ(ParsePathPart(header), (Bytes{0x7F, 0xFF, 0x04, 0x00}));

  // In turn: a GUID that is too short, no & before NAME, no GUID at all, and g as a hex digit.
  for (const std::u16string_view bad : {u"GUID=0001", u"GUID=000102030405060708090a0b0c0d0e0fNAME=", u"NAME=0053",
                                        u"GUID=000102030405060708090a0b0c0d0e0g&NAME="}) {
    EXPECT_FALSE(ParseHeaderNames(bad)) << std::string(bad.begin(), bad.end());
  }
}

TEST(ConfigOffsetWidth, LowerCaseWithoutLeadingZeros) {
  std::u16string text = u"GUID=";
  AppendOffsetWidth(text, 0, 0x1CB);
  EXPECT_EQ(text, u"GUID=&OFFSET=0&WIDTH=1cb");
}

TEST(ConfigValidate, KeysMustComeInOrder) {
  const struct {
    std::u16string_view text;
    // With this flag set the string needs no OFFSET, WIDTH or VALUE, but PATH is still required
    // after NAME.
    bool name_value;
    Status expected;
  } cases[] = {
      {u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2&VALUE=1234", false, Status::kSuccess},
      {u"GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2", false, Status::kNotFound},
      {u"GUID=00&PATH=00&NAME=00&OFFSET=0&WIDTH=2&VALUE=12", false, Status::kNotFound},
      {u"&GUID=00&NAME=00&PATH=00&OFFSET=0&WIDTH=2&VALUE=12", false, Status::kNotFound},
      {u"GUID=00&NAME=00&PATH=00&Mode=3", true, Status::kSuccess},
      {u"GUID=00&NAME=00&Mode=3", true, Status::kNotFound},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidateConfigString(c.text, c.name_value), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

TEST(ConfigHex, NumberOrderBothWays) {
  // Decoding pairs digits from the right, so 234 gives 34 and then 02, and it stops at the & that
  // starts the next key.
  const struct {
    std::u16string_view digits;
    Bytes bytes;
  } cases[] = {
      {u"1234", {0x34, 0x12}}, {u"234", {0x34, 0x02}}, {u"00ff&WIDTH", {0xFF, 0x00}}, {u"", {}}, {u"a", {0x0A}},
  };
  for (const auto& c : cases) EXPECT_EQ(DecodeHexToBuffer(c.digits), c.bytes);
  EXPECT_EQ(EncodeHexNumber(Bytes{0x34, 0x12}), u"1234");
  EXPECT_EQ(EncodeHexNumber(Bytes{0xAB, 0x00, 0x0C}), u"0C00AB");
}

TEST(ConfigHex, NameValueTextsReadAsWritten) {
  // A 12-byte value holds the text "ABC" and zeros; written as 4 digits a character.
  const Bytes text = {'A', 0, 'B', 0, 'C', 0, 0, 0, 0, 0, 0, 0};
  const std::u16string written = BufferToConfigHex(text);
  EXPECT_EQ(written, u"004100420043");
  // Twelve bytes are more than 8, so the value is read as text; the size passed in brings back the
  // zeros that the digits leave out.
  EXPECT_EQ(DecodeHexValue(written, text.size()), text);
  // Up to 8 bytes a name/value value is a number.
  EXPECT_EQ(BufferToConfigHex(Bytes{0x01, 0x02}), u"0201");
  EXPECT_EQ(DecodeHexValue(u"0201", 2), (Bytes{0x01, 0x02}));
}

TEST(ConfigStrip, ResponseBecomesRequest) {
  // Only the VALUE parts go; both OFFSET and WIDTH pairs must survive in their order.
  std::u16string text = u"GUID=0&NAME=0&PATH=0&OFFSET=0&WIDTH=2&VALUE=1234&OFFSET=2&WIDTH=1&VALUE=05";
  StripConfigValues(text);
  EXPECT_EQ(text, u"GUID=0&NAME=0&PATH=0&OFFSET=0&WIDTH=2&OFFSET=2&WIDTH=1");
}

TEST(ConfigBlocks, EveryBlockAtItsOffset) {
  // Offsets are hexadecimal, so a is 10. The single digit 5 is widened with zeros to the three
  // bytes that WIDTH asks for.
  const auto blocks = ParseConfigBlocks(u"GUID=0&NAME=0&PATH=0&OFFSET=0&WIDTH=2&VALUE=1234&OFFSET=a&WIDTH=3&VALUE=5");
  ASSERT_TRUE(blocks);
  ASSERT_EQ(blocks->size(), 2u);
  EXPECT_EQ((*blocks)[0].offset, 0u);
  EXPECT_EQ((*blocks)[0].value, (Bytes{0x34, 0x12}));
  EXPECT_EQ((*blocks)[1].offset, 10u);
  EXPECT_EQ((*blocks)[1].value, (Bytes{0x05, 0x00, 0x00}));

  // A missing WIDTH, a stray x, an empty OFFSET, and a width of 16^8 = 2^32, one more than 32 bits
  // hold.
  for (const std::u16string_view bad : {u"OFFSET=0&VALUE=12", u"OFFSET=0&WIDTH=2&VALUE=1x", u"OFFSET=&WIDTH=1&VALUE=1",
                                        u"OFFSET=0&WIDTH=100000000&VALUE=1"}) {
    EXPECT_FALSE(ParseConfigBlocks(bad)) << std::string(bad.begin(), bad.end());
  }
}

}  // namespace
}  // namespace kova
