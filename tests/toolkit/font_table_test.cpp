/*
 * Checks that text in the setup's languages finds a font with the right glyphs. The fixture fills
 * the shared font table with the Latin cut first and the CJK cut second. One test asks the table
 * directly which typeface serves a character, the other draws whole words through a text box and
 * counts the lit pixels.
 */
#include "toolkit/text/font_table.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "SkBitmap.h"
#include "SkCanvas.h"
#include "toolkit/text/text_box.h"

namespace kova::toolkit {
namespace {

// The setup's two font cuts as the build made them: Latin first (the default), then CJK.
std::string CutFont(const char* name) {
  const char* build = std::getenv("KOVA_BUILD");
  const std::string folder = build != nullptr ? build : KOVA_BUILD_FOLDER;
  std::ifstream in(folder + "/generated/fonts/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The table is shared by the process, so it is cleared before filling and again afterwards. The
// order of the Add calls matters: the first entry is the default typeface.
class FontTableTest : public ::testing::Test {
 protected:
  // The drawing library's glyph cache keeps the typefaces, and with them the font data, beyond the test.
  FontTableTest() : latin_(Kept("latin.ttf")), cjk_(Kept("cjk.ttf")) {
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{1}, TypefaceFromMemory(latin_.data(), latin_.size()));
    GetFontTable().Add(efi::Guid{2}, TypefaceFromMemory(cjk_.data(), cjk_.size()));
  }
  ~FontTableTest() override { GetFontTable().Clear(); }

  // The light pixels that a text leaves when drawn in the default typeface, white on black.
  int Ink(std::u16string_view text) {
    SkBitmap bitmap;
    bitmap.allocN32Pixels(300, 40);
    SkCanvas canvas(bitmap);
    canvas.clear(0xff000000);
    SkPaint paint;
    paint.setAntiAlias(true);
    paint.setTextSize(16);
    paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
    paint.setColor(0xffffffff);
    paint.setTypeface(GetFontTable().Find(nullptr));
    CTextBox box;
    box.SetText(text, paint);
    box.box = Rect{0, 0, 300, 40};
    box.Draw(canvas);
    int ink = 0;
    for (int y = 0; y < bitmap.height(); ++y) {
      // White on black gives equal colour channels, so the lowest byte stands for the brightness.
      // The threshold leaves out faint smoothed edges.
      for (int x = 0; x < bitmap.width(); ++x) ink += (*bitmap.getAddr32(x, y) & 0xff) > 0x80 ? 1 : 0;
    }
    return ink;
  }

  static const std::string& Kept(const char* name) {
    static std::map<std::string, std::string> fonts;
    // Each font is read once. Strings in a std::map stay in place when others are added, so the
    // references held by the fixtures remain valid.
    auto [it, added] = fonts.try_emplace(name);
    if (added) it->second = CutFont(name);
    return it->second;
  }

  const std::string& latin_;
  const std::string& cjk_;
};

TEST_F(FontTableTest, ACharacterTheDefaultFontLacksComesFromTheFontThatHasIt) {
  ASSERT_FALSE(latin_.empty());
  ASSERT_FALSE(cjk_.empty());
  const auto& entries = GetFontTable().entries();
  ASSERT_EQ(entries.size(), 2u);
  const sk_sp<SkTypeface> latin = entries[0].typeface;
  const sk_sp<SkTypeface> cjk = entries[1].typeface;
  const struct {
    char32_t c;
    const sk_sp<SkTypeface>& expected;
  } cases[] = {
      {U'K', latin},    {U'\u00E7', latin}, {U'\u0416', latin}, {U'\u2190', latin},  // Latin, Cyrillic, arrows
      {U'\u7E41', cjk}, {U'\u7B80', cjk},   {U'\u65E5', cjk},   {U'\u30FC', cjk},
      {U'\uD55C', cjk}, {U'\uFF01', cjk},  // a full-width form
  };
  for (const auto& c : cases) {
    // The search starts from the Latin typeface, which must come back itself when it has the
    // character.
    EXPECT_EQ(GetFontTable().ForCodePoint(latin, c.c), c.expected) << static_cast<uint32_t>(c.c);
  }
}

TEST_F(FontTableTest, EveryLanguagesOwnNameLeavesInk) {
  const std::u16string_view names[] = {u"English", u"Français", u"繁體中文", u"简体中文", u"日本語",
                                       u"Deutsch", u"Español",  u"Русский",  u"한국어"};
  for (const std::u16string_view name : names) {
    EXPECT_GT(Ink(name), 20) << std::string(name.begin(), name.end());
  }
}

}  // namespace
}  // namespace kova::toolkit
