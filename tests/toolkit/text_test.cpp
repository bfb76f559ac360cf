#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "SkBitmap.h"
#include "SkCanvas.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/view.h"
#include "toolkit/files/file_stream.h"
#include "toolkit/text/colour_escape.h"
#include "toolkit/text/font_table.h"
#include "toolkit/text/text_box.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {
namespace {

TEST(ColourEscapes, AreTakenOutOfTheTextAndChangeTheColourAfterThem) {
  const struct {
    std::u16string source;
    std::u16string display;
    std::vector<uint32_t> colours;
  } cases[] = {
      {u"\x1b[0;31;40mred", u"red", {0xffff0037}},
      {u"a\\x1b[1;37;40mb", u"ab", {0xff9e9e9e}},  // the middle number alone picks the colour
      {u"\x1b[;45;m", u"", {0xffffffff}},          // the setup's value colour
      {u"\x1b[;42;mx", u"x", {0xffff1010}},        // and its warning colour
      {u"\x1b[0;99;40mx", u"x", {0xff000000}},     // a number outside the table takes the first row
      {u"\x1b[0;286;4mx", u"x", {0xff000000}},     // read as a byte: 286 is 30
      {u"\x1b[0;289;4mx", u"x", {0xfffff100}},     // and 289 is 33
      {u"\x1b[33mx", u"x", {}},                    // fewer than two ";": no change
      {u"\x1b[0;33mx", u"x", {}},
      {u"\x1b[0;31;40000000mx", u"\x1b[0;31;40000000mx", {}},  // more than 8 characters: not an escape
      {u"\x1b[0;31", u"\x1b[0;31", {}},
  };
  for (const auto& c : cases) {
    std::vector<ColourChange> changes;
    EXPECT_EQ(StripColourEscapes(c.source, &changes), c.display);
    ASSERT_EQ(changes.size(), c.colours.size());
    for (size_t i = 0; i < changes.size(); ++i) EXPECT_EQ(changes[i].colour, c.colours[i]);
  }
}

class TextTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  TextTest() {
    // The drawing library's glyph cache keeps a typeface, and with it the font data, beyond the test.
    static const std::string* font = [] {
      std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
      return new std::string(std::istreambuf_iterator<char>(file), {});
    }();
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(font->data(), font->size()));
    paint_.setTextSize(18);
    paint_.setTextEncoding(SkPaint::kUTF16_TextEncoding);
    paint_.setTypeface(GetFontTable().Find(nullptr));
  }
  ~TextTest() override { GetFontTable().Clear(); }
  CTextBox Box(std::u16string_view text, float width) {
    CTextBox box;
    box.SetText(text, paint_);
    box.box = Rect{0, 0, width, 200};
    return box;
  }
  SkPaint paint_;
};

TEST_F(TextTest, WordsBreakBeforeTheWordThatCrossesTheWidth) {
  CTextBox probe = Box(u"aaa bbb ccc", 1000);
  const float to_second_word = static_cast<float>(probe.MeasureText(0, 6));  // "aaa bb"
  CTextBox box = Box(u"aaa bbb ccc", to_second_word);
  EXPECT_EQ(box.BreakWord(0, 11, to_second_word), 4u);  // "aaa "
  // A single word longer than the width breaks inside it, after at least one character.
  CTextBox word = Box(u"abcdefghij", 1000);
  const float three = static_cast<float>(word.MeasureText(0, 3));
  EXPECT_EQ(word.BreakWord(0, 10, three + 1), 3u);
  EXPECT_EQ(word.BreakWord(0, 10, 1), 1u);
  // A line feed ends a line and belongs to it.
  CTextBox feed = Box(u"ab\ncd", 1000);
  EXPECT_EQ(feed.BreakWord(0, 5, 1000), 3u);
  // Breaking at any character takes the one that crosses the width.
  EXPECT_EQ(word.BreakAnyChar(0, 10, three), 3u);
  EXPECT_EQ(word.BreakAnyChar(0, 10, three + 0.5f), 4u);
}

TEST_F(TextTest, ChineseAndJapaneseBreakBetweenCharactersAndKoreanAtSpaces) {
  // Each case: the text, how many of its characters the width holds (plus a pixel), the characters the line takes.
  const struct {
    std::u16string_view text;
    size_t fits;
    size_t taken;
  } cases[] = {
      {u"ab \u6F22\u5B57\u6F22\u5B57\u6F22\u5B57", 6, 6},  // inside the run of ideographs, not at the space
      {u"\u6F22\u5B57\u3002\u6F22\u5B57", 2, 1},           // the full stop stays with the word before it
      {u"BIOS \u3092\u66F4\u65B0", 6, 6},                  // after a kana
      {u"\u6F22\uFF08\u5B57\uFF09", 2, 1},                 // an opening bracket goes with what follows
      {u"\uAC00\uB098 \uB2E4\uB77C\uB9C8", 4, 3},          // Hangul words break at spaces only
  };
  for (const auto& c : cases) {
    CTextBox box = Box(c.text, 1000);
    const float width = static_cast<float>(box.MeasureText(0, c.fits)) + 1;
    EXPECT_EQ(box.BreakWord(0, c.text.size(), width), c.taken) << c.fits;
  }
}

TEST_F(TextTest, ASurrogatePairIsOneGlyphAndALoneOneDoesNotReadPastTheText) {
  const std::u16string pair = u"a\xD83D\xDE00";
  CTextBox box = Box(pair, 1000);
  size_t units = 0;
  EXPECT_EQ(CodePointAt(pair, 1, &units), U'\U0001F600');
  EXPECT_EQ(units, 2u);
  EXPECT_EQ(box.BreakAnyChar(1, 3, 0.5f), 2u);  // never splits the pair
  const std::u16string lone = u"a\xD83D";
  CTextBox lone_box = Box(lone, 1000);
  EXPECT_EQ(CodePointAt(lone, 1, &units), U'\xD83D');
  EXPECT_EQ(units, 1u);
  EXPECT_GE(lone_box.MeasureText(0, 2), lone_box.MeasureText(0, 1));
}

TEST_F(TextTest, LaidOutLinesAreRecordedAndATrailingFeedAddsAnEmptyOne) {
  SkBitmap bitmap;
  bitmap.allocN32Pixels(200, 200);
  SkCanvas canvas(bitmap);
  CTextBox box = Box(u"one two three four five six seven eight nine ten eleven twelve\n", 80);
  box.Draw(canvas);
  ASSERT_GE(box.lines().size(), 4u);
  const CTextBox::Line& last = box.lines().back();
  EXPECT_EQ(last.start, last.end);
  EXPECT_EQ(last.start, box.display_text().size());
  for (size_t i = 1; i < box.lines().size(); ++i) EXPECT_GT(box.lines()[i].baseline, box.lines()[i - 1].baseline);
  // Many more lines than any fixed table would hold.
  std::u16string tall;
  for (int i = 0; i < 120; ++i) tall += u"w\n";
  CTextBox many = Box(tall, 80);
  many.box.bottom = 100000;
  SkBitmap big;
  big.allocN32Pixels(80, 3000);
  SkCanvas big_canvas(big);
  many.Draw(big_canvas);
  EXPECT_EQ(many.lines().size(), 121u);
}

TEST_F(TextTest, ALabelSizesItselfAndPaintsItsTextInItsColours) {
  Ref<CTextElement> label = MakeRef<CTextElement>(GetDesktopElement().desktop_view());
  CView* view = label->GetView();
  view->SetForeground(0xffffffff);
  view->SetAutoWidth(true);
  view->SetHeight(30);
  view->SetX(10);
  view->SetY(10);
  label->SetText(u"Kova \x1b[0;31;0mSetup");
  EXPECT_GT(view->GetWidth(), 40);
  Render();
  bool white = false, red = false;
  for (int32_t y = 10; y < 40; ++y) {
    for (int32_t x = 10; x < 10 + view->GetWidth(); ++x) {
      const efi::BltPixel p = screen.At(x, y);
      white |= p.red == 0xff && p.green == 0xff && p.blue == 0xff;
      red |= p.red == 0xff && p.green == 0x00 && p.blue == 0x37;
    }
  }
  EXPECT_TRUE(white);
  EXPECT_TRUE(red);

  // An empty text on an empty label changes nothing.
  Ref<CTextElement> empty = MakeRef<CTextElement>(GetDesktopElement().desktop_view());
  Render();
  empty->SetText(u"");
  EXPECT_FALSE(empty->GetView()->IsDirty());
}

TEST_F(TextTest, ATooltipIsItsTextPlusThreePixelsOnEachSide) {
  CTooltip* tooltip = GetDesktopElement().tooltip();
  ASSERT_NE(tooltip, nullptr);
  tooltip->SetText(u"Saves the settings and restarts");
  const CView* text = tooltip->text()->GetView();
  EXPECT_EQ(tooltip->GetView()->GetWidth(), text->GetWidth() + 6);
  EXPECT_EQ(tooltip->GetView()->GetHeight(), text->GetHeight() + 6);
  EXPECT_EQ(text->GetX(), 3);
  EXPECT_GT(text->GetHeight(), 12);
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST(BuiltInFont, AnEmptyFontTableDrawsWithTheDriversOwnFont) {
  std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
  static const std::string font(std::istreambuf_iterator<char>(file), {});
  RegisterBuiltInFile(kBuiltInFontName, AsBytes(font.data(), font.size()));
  // Earlier tests may have filled the table or looked for the built-in file before it was there.
  GetFontTable().Clear();
  GetFontTable().SetBuiltIn(nullptr);
  ASSERT_TRUE(GetFontTable().entries().empty());
  const sk_sp<SkTypeface> typeface = GetFontTable().Find(nullptr);
  ASSERT_TRUE(typeface);
  SkPaint paint;
  paint.setTypeface(typeface);
  paint.setTextSize(18);
  EXPECT_GT(paint.measureText("Kova", 4), 20);
}

}  // namespace
}  // namespace kova::toolkit
