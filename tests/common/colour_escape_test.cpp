/*
 * Checks how colour sequences are recognised in wide text and taken out of it. The reader reports
 * the length and up to three numbers of one sequence, and the stripper removes whole sequences and
 * leaves incomplete ones in the text.
 */
#include "common/colour_escape.h"

#include <gtest/gtest.h>

namespace kova {
namespace {

TEST(ColourEscape, NumbersAreToldApartByValue) {
  using O = std::optional<uint8_t>;
  const struct {
    std::u16string text;
    // The length counts the introducer and the closing m: the written form spends four characters
    // on the escape, so its sequence is 13 long and not 10.
    size_t length;
    // Position does not matter: in 44;0 the background comes first. A number that is absent or
    // unknown leaves its field empty, which differs from 0.
    O intensity, foreground, background;
  } cases[] = {
      {u"\x1b[1;34;47m", 10, 1, 4, 7},  {u"\x1b[33m", 5, {}, 3, {}},
      {u"\x1b[44;0m", 7, 0, {}, 4},     {u"\x1b[m", 3, {}, {}, {}},
      {u"\\x1b[0;31;40m", 13, 0, 1, 0}, {u"\x1b[0;99;40m", 10, 0, {}, 0},  // 99 is none of the three
  };
  for (const auto& c : cases) {
    const auto escape = ReadColourEscape(c.text, 0);
    ASSERT_TRUE(escape) << c.length;
    EXPECT_EQ(escape->length, c.length);
    EXPECT_EQ(escape->intensity, c.intensity);
    EXPECT_EQ(escape->foreground, c.foreground);
    EXPECT_EQ(escape->background, c.background);
  }
  EXPECT_FALSE(ReadColourEscape(u"\x1b[0;31;400000m", 0)) << "more than 8 characters before the m";
  EXPECT_FALSE(ReadColourEscape(u"\x1b[0;31", 0)) << "no m";
  EXPECT_FALSE(ReadColourEscape(u"\\x1b[1m", 0, false)) << "the written form only where asked";
}

TEST(ColourEscape, StrippingDropsEverySequence) {
  EXPECT_EQ(StripColourEscapes(u"\x1b[1m\x1b[33mtext\\x1b[0;37;40m."), u"text.");
  EXPECT_EQ(StripColourEscapes(u"a\x1b[0;31"), u"a\x1b[0;31") << "not an escape: kept, and measured";
}

}  // namespace
}  // namespace kova
