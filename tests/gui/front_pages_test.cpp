// The rules of the list rows and the front pages that need no screen: the number put into an entry's prompt, the
// front page's stored order, and the boot-menu line that a list without the disabled entries maps to.

#include <gtest/gtest.h>

#include <vector>

#include "gui/forms/dynamic_rows.h"
#include "gui/pages/boot_menu.h"
#include "gui/pages/front_page.h"

namespace kova::gui {
namespace {

TEST(DynamicRows, AnEntryPromptTakesItsNumberOnceAndKeepsTheRestOfTheText) {
  const struct {
    std::u16string_view prompt;
    uint32_t number;
    std::u16string_view expected;
  } cases[] = {
      {u"Boot Option #%d", 1, u"Boot Option #1"},
      {u"Driver %u of the list", 12, u"Driver 12 of the list"},
      {u"Port %x", 10, u"Port A"},
      // A prompt is text from another package, not a format: only the first number goes in.
      {u"%d %s %d %n", 4, u"4 %s %d %n"},
      {u"System Language", 1, u"System Language"},
      {u"100%", 2, u"100%"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatEntryPrompt(c.prompt, c.number), c.expected) << c.number;
}

Bytes Order(std::vector<uint16_t> values) {
  Bytes out;
  for (const uint16_t v : values) out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
  return out;
}

TEST(FrontPage, OnlyAPermutationOfTheButtonRowsIsTakenAsTheStoredOrder) {
  const std::vector<uint16_t> table = {5, 6, 7, 8, 9};
  const struct {
    Bytes stored;
    std::vector<uint16_t> expected;
  } cases[] = {
      {{}, table},
      {Order({9, 8, 7, 6, 5}), {9, 8, 7, 6, 5}},
      {Order({6, 5, 7, 9, 8}), {6, 5, 7, 9, 8}},
      {Order({5, 5, 7, 8, 9}), table},                 // a repeated row
      {Order({5, 6, 7, 8, 40}), table},                // a row outside the buttons
      {Order({5, 6, 7, 8, 9, 5, 6, 7, 8, 9}), table},  // twice the buttons, as an older count wrote it
      {Bytes{5, 0, 6, 0, 7, 0, 8, 0, 9}, table},       // odd size
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFrontPageOrder(c.stored), c.expected) << c.stored.size();
}

TEST(BootMenu, ALineOfTheListBootsTheEntryBehindIt) {
  const struct {
    std::vector<uint8_t> disabled;
    size_t line;
    size_t entry;
  } cases[] = {
      {{1, 0, 1, 0, 0}, 1, 3},  // entries 0 and 2 disabled: the second line is entry 3
      {{1, 0, 0}, 0, 1},
      {{0, 0, 0}, 2, 2},
      {{0, 1}, 1, 2},  // past the last bootable entry: nothing
  };
  for (const auto& c : cases) EXPECT_EQ(EntryForLine(c.line, c.disabled), c.entry) << c.line;
  // No fixed limit on the entries or on the disabled ones.
  std::vector<uint8_t> many(600, 0);
  for (size_t i = 0; i < 300; ++i) many[2 * i] = 1;
  EXPECT_EQ(EntryForLine(299, many), 599u);
}

}  // namespace
}  // namespace kova::gui
