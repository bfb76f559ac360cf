// The frame's clock, on the test firmware: it names the weekday in the language that setup shows, and follows a
// change of language.

#include <gtest/gtest.h>

#include <string>

#include "engine/hii/languages.h"
#include "gui/items/item_tree.h"
#include "gui/pages/advanced_frame.h"
#include "kova/string_ids.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

// Runs one setup session whose driver strings carry weekday names in English and German. The
// clock's text is asked from its node's callback, not read off the screen, so it can be compared
// as a string. The steps depend on their order: the English text is taken before the language is
// switched, and the German one before the clock is moved. The checks follow once the session has
// ended.
constexpr uint32_t kClockNode = 28681;

// The driver's strings with the seven short weekday names of a language.
Bytes OwnStringsWithWeekdays(std::string_view language, const std::u16string (&days)[7]) {
  std::vector<std::u16string> strings = OwnStrings();
  strings.resize(strings::kShortSaturday);
  // String ids count from one and the list from zero, hence the - 1. The seven ids are taken to be
  // consecutive, Sunday first.
  for (int day = 0; day < 7; ++day) strings[strings::kShortSunday + day - 1] = days[day];
  return MakeStringPackage(language, strings);
}

std::u16string ClockShown() {
  gui::ItemNode* clock = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), kClockNode);
  if (clock == nullptr || !clock->descriptor || !clock->descriptor->behaviour.text) return u"";
  const std::optional<Bytes> text = clock->descriptor->behaviour.text(*clock->descriptor);
  if (!text) return u"";
  std::u16string shown(text->size() / 2, u'\0');
  // Two bytes make one character, low byte first: 0x54 0x00 gives u'T'.
  for (size_t i = 0; i < shown.size(); ++i) shown[i] = static_cast<char16_t>((*text)[2 * i] | (*text)[2 * i + 1] << 8);
  // Without a terminator find gives npos, and the whole text is kept.
  return shown.substr(0, shown.find(u'\0'));
}

TEST(FrameClock, NamesTheWeekdayInTheLanguageShown) {
  const std::u16string english[7] = {u"Sun", u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat"};
  const std::u16string german[7] = {u"So", u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa"};
  GuiSession session(std::vector<uint8_t>(459, 0), GuiForms(),
                     {OwnStringsWithWeekdays("en-US", english), OwnStringsWithWeekdays("de-DE", german)});
  session.firmware().SetClock(efi::Time{2026, 12, 29, 15, 59, 52});  // a Tuesday
  std::u16string in_english, in_german, on_sunday;
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        in_english = ClockShown();
        EXPECT_TRUE(engine::SetDisplayLanguage("de-DE"));
        return std::nullopt;
      },
      [&]() -> std::optional<toolkit::KeyRecord> {
        in_german = ClockShown();
        session.firmware().SetClock(efi::Time{2027, 1, 3, 8, 0, 0});
        // The new date shows within the same step, and the language is still German, hence "So".
        on_sunday = ClockShown();
        EXPECT_TRUE(engine::SetDisplayLanguage("en-US"));
        return Scan(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_NE(in_english.find(u"  Tue 12/29"), std::u16string::npos);
  EXPECT_EQ(in_english.substr(0, 3), u"15:");
  EXPECT_NE(in_german.find(u"  Di 12/29"), std::u16string::npos);
  EXPECT_NE(on_sunday.find(u"  So 01/03"), std::u16string::npos);
}

}  // namespace
}  // namespace kova::test
