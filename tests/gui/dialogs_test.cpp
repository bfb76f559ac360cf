// The dialogs' texts and the Last Modified log's format, apart from any screen.

#include <gtest/gtest.h>

#include "common/bytes.h"
#include "gui/dialogs/progress_box.h"
#include "gui/pages/last_modified.h"

namespace kova::gui {
namespace {

// Each unit becomes two bytes, low byte first, and no terminator is added: NULs appear only where
// the text holds them.
Bytes Utf16(std::u16string_view text) {
  Bytes out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  return out;
}

// The number is capped at 99, and dots appear only once the percentage reaches 100. They repeat
// every four steps, so 4 shows none and 6 shows two.
TEST(ProgressBox, StopsAt99AndThenGrowsItsDots) {
  const struct {
    uint64_t percent;
    uint32_t dots;
    std::u16string text;
  } cases[] = {
      {0, 0, u"Progress: 0%"},    {42, 3, u"Progress: 42%"},    {99, 2, u"Progress: 99%"},
      {100, 0, u"Progress: 99%"}, {100, 1, u"Progress: 99%."},  {150, 3, u"Progress: 99%..."},
      {150, 4, u"Progress: 99%"}, {100, 6, u"Progress: 99%.."},
  };
  for (const auto& c : cases) EXPECT_EQ(ProgressText(c.percent, c.dots), c.text) << c.percent << " " << c.dots;
}

// Explicit lengths keep the NULs that separate the lines, where a plain literal would end at the
// first: 21 + 1 + 10 + 1 = 33 units.
TEST(LastModified, LogLinesStayInsideTheVariable) {
  const struct {
    Bytes content;
    std::vector<std::u16string> lines;
  } cases[] = {
      {Utf16(std::u16string(u"[2026/12/29 08:00:00]\0A [1]->[2]\0", 33)), {u"[2026/12/29 08:00:00]", u"A [1]->[2]"}},
      // Written by someone else: no last terminator, and an odd size.
      {Utf16(std::u16string_view(u"one\0two", 7)), {u"one", u"two"}},
      {[] {
         Bytes odd = Utf16(std::u16string(u"a\0b", 3));
         // Three units make six bytes; this seventh is half a character and must not turn into
         // text or a line.
         odd.push_back(0x41);
         return odd;
       }(),
       {u"a", u"b"}},
      {Bytes{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLogLines(c.content), c.lines);
}

}  // namespace
}  // namespace kova::gui
