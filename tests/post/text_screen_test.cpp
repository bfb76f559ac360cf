/*
 * Runs the text screen against a simulated firmware console and checks the screen's own cell
 * buffer and the console's contents separately. Drawing calls change only the buffer; a range is
 * then marked dirty, and Flush sends the cells in it that differ from what the console already
 * shows. A few calls, such as Restore and ReservePostTopRows, reach the console without a Flush by
 * the test. The free functions that split text and handle colour escapes are tested without a
 * screen. Wherever text is measured, the HII protocols are located first and the glyph width cache
 * is released at the end.
 */
#include "post/screen/text_screen.h"

#include <gtest/gtest.h>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/string_width.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

class TextScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These are fatal assertions because a screen that failed to initialise would make each later
    // check meaningless.
    ASSERT_EQ(engine::LocateHiiProtocols(), Status::kSuccess);
    ASSERT_EQ(screen_.Init(), Status::kSuccess);
    screen_.SelectTextMode();
  }
  // The cache is not a member of the fixture, so it has to be released by hand. TearDown runs
  // before the members are destroyed, which means the test firmware is still up at this point.
  void TearDown() override { engine::ReleaseGlyphWidthCache(); }

  std::u16string ConsoleRow(int row) { return firmware_.console().Row(row); }
  // Reads the screen's buffer, so it sees text before any Flush. ConsoleRow reads what was really
  // sent, and a test that mixes the two up proves nothing about flushing.
  std::u16string LiveRow(int row, int columns) {
    std::u16string out;
    for (int c = 0; c < columns; ++c) out.push_back(screen_.CharacterAt(c, row));
    return out;
  }

  // Declared before the screen so that it is constructed first and destroyed last; the screen has
  // a firmware under it for its whole life.
  test::TestFirmware firmware_;
  TextScreen screen_;
};

TEST_F(TextScreenTest, TheWantedModeIsSelected) {
  EXPECT_EQ(firmware_.console().columns(), 100);
  EXPECT_EQ(firmware_.console().rows(), 31);
  EXPECT_EQ(screen_.columns(), 100);
}

TEST_F(TextScreenTest, PutStringTakesAttributesEscapesAndWideGlyphs) {
  screen_.PutString(2, 1, u"ab", 0x1E);
  EXPECT_EQ(screen_.CharacterAt(2, 1), u'a');
  EXPECT_EQ(screen_.AttributeAt(3, 1), 0x1E);

  // An attribute of 0 keeps the colours already in the cells, here the 0x1E from the call above.
  screen_.PutString(2, 1, u"xy", 0);  // characters only
  EXPECT_EQ(screen_.CharacterAt(3, 1), u'y');
  EXPECT_EQ(screen_.AttributeAt(3, 1), 0x1E);

  // The escape takes up no cell: b lands in column 1, right after a. Blue (1) made bright is 9 and
  // the light grey background is 7, which together give 0x79.
  screen_.PutString(0, 2, u"a\x1b[1;34;47mbc", 0x07);
  EXPECT_EQ(screen_.AttributeAt(0, 2), 0x07);
  EXPECT_EQ(screen_.AttributeAt(1, 2), 0x79) << "bright blue on light grey";
  EXPECT_EQ(screen_.CharacterAt(1, 2), u'b');
  EXPECT_EQ(screen_.CharacterAt(2, 2), u'c');

  screen_.PutString(0, 3, u"\u4E2D\u6587x", 0x07);
  EXPECT_EQ(screen_.CharacterAt(0, 3), u'\u4E2D');
  EXPECT_EQ(screen_.CharacterAt(2, 3), u'\u6587');
  EXPECT_EQ(screen_.CharacterAt(4, 3), u'x');
  // The result counts characters, not columns. The first wide glyph uses two of the three columns
  // and the second would need a fourth, so one character fits.
  EXPECT_EQ(FitStringToWidth(u"\u4E2D\u6587x", 3), 1u);

  // A text past the row continues on the next; past the buffer's end nothing is written.
  screen_.PutString(99, 4, u"pq", 0x07);
  EXPECT_EQ(screen_.CharacterAt(0, 5), u'q');
  // Column 99 of row 30 is the last cell. The rest of the text is dropped and does not wrap round
  // to row 0, as the blank check below shows.
  screen_.PutString(99, 30, u"zzzz", 0x07);
  screen_.PutString(-1, 0, u"no", 0x07);
  screen_.PutString(0, 31, u"no", 0x07);
  EXPECT_EQ(LiveRow(0, 2), u"  ");
}

TEST_F(TextScreenTest, EightyColumnsNumberTheCellsByEighty) {
  screen_.SetGeometry(80, 25);
  screen_.PutString(0, 1, u"row", 0x07);
  // Row 1 starts at cell 1 * 80 + 0 = 80; a row length still fixed at 100 would have put the text
  // at cell 100.
  EXPECT_EQ(screen_.live().characters[80], u'r');
}

TEST_F(TextScreenTest, AlignmentPlacesOrCutsTheText) {
  const struct {
    Alignment alignment;
    std::u16string text;
    std::u16string row;
  } cases[] = {
      {Alignment::kCentre, u"ab", u"  ab  "},
      {Alignment::kRight, u"ab", u"    ab"},
      {Alignment::kLeft, u"ab", u"ab    "},
      {Alignment::kCentre, u"abcdefgh", u"abcdef"},  // wider than the span: cut to its length
  };
  for (const auto& c : cases) {
    // The screen is reset for each case because a shorter text could otherwise pass thanks to
    // letters left by the one before. For the first case, (6 - 2) / 2 gives two blanks on either
    // side.
    screen_.Reset();
    screen_.PutAlignedString(0, 6, 0, c.alignment, c.text, 0x07);
    EXPECT_EQ(LiveRow(0, 6), c.row) << static_cast<int>(c.alignment);
  }
}

TEST(SplitToLines, BreaksAtSpacesAndCarriesTheColour) {
  test::TestFirmware firmware;
  ASSERT_EQ(engine::LocateHiiProtocols(), Status::kSuccess);
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    std::u16string text;
    int width;
    std::u16string lines;
    uint16_t count;
  } cases[] = {
      {u"ab cd", 3, u"ab\ncd", 2},
      {u"abcdefg", 3, u"abc\ndef\ng", 3},
      {u"a\r\nb\rc\nd", 10, u"a\nb\nc\nd", 4},
      {u"ab", 0, u"a\nb", 2},  // a width that fits nothing still moves on
      {u"\x1b[0;31;40mab cd", 3, u"\x1b[0;31;40mab\n\x1b[0;31;40mcd", 2},
      {u"\u4E2D\u6587", 3, u"\u4E2D\n\u6587", 2},
      {u"", 5, u"", 1},
  };
  for (const auto& c : cases) {
    uint16_t count = 0;
    EXPECT_EQ(SplitToLines(c.text, c.width, &count), c.lines);
    EXPECT_EQ(count, c.count);
  }
  const std::u16string many(2000, u'x');
  uint16_t count = 0;
  // At width 1 the 2000 characters are parted by 1999 line breaks, so the output is almost twice
  // as long as the input.
  EXPECT_EQ(SplitToLines(many, 1, &count).size(), 3999u) << "sized from the output";
  EXPECT_EQ(count, 2000);
  // This test does not use the fixture, so it releases the cache itself.
  engine::ReleaseGlyphWidthCache();
}

TEST(ColourEscapes, RememberedAndStripped) {
  // Of the two escapes in the text, the later one is returned; a text without any gives an empty
  // string.
  EXPECT_EQ(RememberColorEscape(u"a\x1b[1mb\x1b[0;33;40mc"), u"\x1b[0;33;40m");
  EXPECT_EQ(RememberColorEscape(u"plain"), u"");
  EXPECT_EQ(StripColourEscapes(u"\x1b[1m\x1b[33mtext"), u"text");
}

TEST_F(TextScreenTest, FillAreaClipsAndSparesTheLastRowAndColumn) {
  screen_.FillArea(0, 0, 100, 31, 0x70);
  EXPECT_EQ(screen_.AttributeAt(98, 29), 0x70);
  EXPECT_EQ(screen_.AttributeAt(99, 29), 0x07);
  EXPECT_EQ(screen_.AttributeAt(0, 30), 0x07);
  screen_.FillArea(-5, -5, 1000, 1000, 0x10);  // clipped, not written outside
  // Column 99 is the last column, so nothing of this area is left to fill.
  screen_.FillArea(99, 0, 10, 10, 0x20);
  EXPECT_EQ(screen_.AttributeAt(0, 0), 0x10);
  // Cells run from 0 to 100 * 31 - 1 = 3099, so 3100 is the first index past the end.
  screen_.PutCell(u'#', 3100);
  screen_.PutCell(u'#', -1);
  screen_.PutCell(u'#', 5);
  EXPECT_EQ(screen_.CharacterAt(5, 0), u'#');
  // PutCell sets its own attribute: the 0x10 from the fill is replaced.
  EXPECT_EQ(screen_.AttributeAt(5, 0), 0x0F);
}

TEST_F(TextScreenTest, BoxesDrawFrameAndShadow) {
  // The frame covers columns 1 to 4 and rows 1 to 3, and the shadow falls in column 5, just
  // outside it.
  screen_.DrawBox(1, 1, 4, 3, 0x1F, true, true);
  EXPECT_EQ(LiveRow(1, 6), u" \u250C\u2500\u2500\u2510 ");
  EXPECT_EQ(LiveRow(2, 6), u" \u2502  \u2502 ");
  EXPECT_EQ(LiveRow(3, 6), u" \u2514\u2500\u2500\u2518 ");
  EXPECT_EQ(screen_.AttributeAt(1, 1), 0x1F);
  EXPECT_EQ(screen_.AttributeAt(5, 3), 0x00) << "shadow";
}

TEST_F(TextScreenTest, FlushShowsChangesAndWritesNothingTwice) {
  screen_.PutString(3, 2, u"Hello", 0x1F);
  screen_.MarkAllDirty();
  screen_.Flush();
  EXPECT_EQ(ConsoleRow(2).substr(0, 8), u"   Hello");
  EXPECT_EQ(firmware_.console().At(3, 2).attribute, 0x1F);

  const size_t written = firmware_.console().transcript().size();
  // Marking cells dirty only makes Flush look at them. It still compares them with what was sent
  // before, so an unchanged screen costs no output.
  screen_.MarkAllDirty();
  screen_.Flush();
  EXPECT_EQ(firmware_.console().transcript().size(), written) << "nothing changed";

  // A change far into a long unchanged run is sent alone.
  screen_.PutString(60, 2, u"!", 0);
  screen_.MarkDirty(2, 2);
  screen_.Flush();
  EXPECT_EQ(firmware_.console().transcript().substr(written), u"!");
  EXPECT_EQ(firmware_.console().At(60, 2).c, u'!');
}

TEST_F(TextScreenTest, TheBottomRightCellIsNeverWritten) {
  for (int row = 0; row < 31; ++row) screen_.PutString(0, row, std::u16string(100, u'x'), 0x07);
  screen_.MarkAllDirty();
  screen_.Flush();
  EXPECT_EQ(firmware_.console().At(0, 0).c, u'x') << "the console did not scroll";
  EXPECT_EQ(firmware_.console().At(98, 30).c, u'x');
  // The buffer holds an x here too, but Flush leaves the cell out, because printing in the last
  // cell would move the cursor on and scroll the console.
  EXPECT_EQ(firmware_.console().At(99, 30).c, u' ');
}

TEST_F(TextScreenTest, AClearedScreenShowsTheSameBoxAgain) {
  screen_.DrawBox(10, 5, 20, 4, 0x1F, true, false);
  screen_.MarkAllDirty();
  screen_.Flush();
  // Clearing must also renew the record of what the console shows. If the old box stayed in it,
  // Flush would take the second, identical box for unchanged and leave the screen blank.
  screen_.ClearTextScreen();
  screen_.Flush();
  EXPECT_EQ(firmware_.console().At(10, 5).c, u' ');
  screen_.DrawBox(10, 5, 20, 4, 0x1F, true, false);
  screen_.MarkAllDirty();
  screen_.Flush();
  EXPECT_EQ(firmware_.console().At(10, 5).c, u'\u250C');
}

TEST_F(TextScreenTest, RestorePutsTheSavedImageBackAndRedraws) {
  screen_.PutString(0, 0, u"before", 0x07);
  std::optional<PoolBuffer> saved = screen_.Save();
  ASSERT_TRUE(saved);
  screen_.PutString(0, 0, u"after!", 0x07);
  screen_.MarkAllDirty();
  screen_.Flush();
  // Restore takes ownership of the buffer and redraws by itself; no Flush follows before the
  // console is read.
  screen_.Restore(std::move(*saved));
  EXPECT_EQ(ConsoleRow(0).substr(0, 6), u"before");

  auto bogus = PoolBuffer::Allocate(sizeof(TextScreenBuffer));
  ASSERT_TRUE(bogus);
  // The size is right but the contents are wiped, so Restore has to judge the buffer by more than
  // its size.
  bogus->Wipe();
  screen_.Restore(std::move(*bogus));  // not a saved image: ignored
  EXPECT_EQ(LiveRow(0, 6), u"before");
}

TEST_F(TextScreenTest, PostMessagesWrapScrollAndReturn) {
  PostMessageArea& area = screen_.message_area();
  area.bottom = 3;
  area.right = 10;
  EXPECT_EQ(screen_.WritePostMessage(u"one", MessageMode::kMessage), Status::kSuccess);
  // A message in this mode ends its line, so the next one starts on row 1.
  EXPECT_EQ(area.cursor_row, 1);
  screen_.WritePostMessage(u"abcdefghijklm", MessageMode::kMessage);  // cut at the right edge
  EXPECT_EQ(LiveRow(1, 10), u"abcdefghij");
  EXPECT_EQ(LiveRow(2, 3), u"klm");
  screen_.WritePostMessage(u"two\nthree", MessageMode::kMessage);
  screen_.WritePostMessage(u"four", MessageMode::kMessage);  // below the bottom: the area scrolls
  // Row 0 now starts with the text that row 1 held before, so the top line has left the area.
  EXPECT_EQ(LiveRow(0, 4), u"abcd");
  EXPECT_EQ(LiveRow(3, 4), u"four");

  area.cursor_row = 5;
  area.cursor_column = 0;
  area.bottom = 10;
  // Plain mode adds no line end, so the cursor stays behind the last y, in column 2 of row 5.
  screen_.WritePostMessage(u"xxxx\ryy", MessageMode::kPlain);
  EXPECT_EQ(LiveRow(5, 4), u"yyxx") << "a lone CR rewrites the row";
  EXPECT_EQ(area.cursor_row, 5);
  EXPECT_EQ(area.cursor_column, 2);
}

TEST_F(TextScreenTest, ReservedTopRowsMoveTheMessagesDown) {
  screen_.WritePostMessage(u"first\nsecond", MessageMode::kMessage);
  screen_.ReservePostTopRows(4);
  EXPECT_EQ(LiveRow(0, 5), u"     ");
  EXPECT_EQ(LiveRow(4, 5), u"first");
  EXPECT_EQ(LiveRow(5, 6), u"second");
  // Two lines were written and the cursor stood on row 2; it moves down by the same four rows as
  // the text.
  EXPECT_EQ(screen_.message_area().cursor_row, 6);
  EXPECT_EQ(ConsoleRow(4).substr(0, 5), u"first");
}

}  // namespace
}  // namespace kova::post
