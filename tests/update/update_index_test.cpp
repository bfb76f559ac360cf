/*
 * Feeds AnalyzeIdx small index texts and checks how many entries it counts, what it puts in slot 0
 * and where it stops reading. Entry writes one three-line block, and the tests join blocks into
 * whole texts. Slot 0 is the summary with the highest version, while the later slots keep the
 * order of the text.
 */
#include "update/net/update_index.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::test {
namespace {

using update::AnalyzeIdx;

// The tab after the date tag and the spaces after the others make the parser accept either blank.
std::string Entry(const char* version, const char* date, const char* path, const char* line_end) {
  return std::string("<version> ") + version + line_end + "<release-date>\t" + date + line_end + "<path> " + path +
         line_end;
}

TEST(UpdateIndex, TheHighestVersionBecomesTheSummary) {
  for (const char* line_end : {"\r\n", "\n"}) {
    for (const bool backslashes : {false, true}) {
      const char* paths[] = {"/bios/b100/B100_5601.zip", "/bios/b100/B100_5700.zip", "/bios/b100/B100_5650.zip"};
      const char* backslash_paths[] = {"\\bios\\b100\\B100_5601.zip", "\\bios\\b100\\B100_5700.zip",
                                       "\\bios\\b100\\B100_5650.zip"};
      const char** p = backslashes ? backslash_paths : paths;
      const std::string text = Entry("5601", "01/02/2024", p[0], line_end) +
                               Entry("5700", "03/04/2025", p[1], line_end) + Entry("5650", "05/06/2025", p[2], "");
      const auto index = AnalyzeIdx(text);
      EXPECT_EQ(index.count, 3u);
      EXPECT_EQ(index.entries[0].version, 5700u);
      EXPECT_EQ(index.entries[0].name, u"B100_5700.zip");
      EXPECT_EQ(index.entries[0].rom_path, backslashes ? u"\\bios\\b100" : u"/bios/b100");
      EXPECT_EQ(index.entries[2].name, u"B100_5650.zip");  // the last line has no line end and loses nothing
      // The date 03/04/2025 is read day first, and its year is kept as 25.
      EXPECT_EQ(index.entries[1].day, 3);
      EXPECT_EQ(index.entries[1].month, 4);
      EXPECT_EQ(index.entries[1].year, 25);
    }
  }
}

// A block counts once its version, date and path have been read in that order and the path has a
// separator with a name after it. The 9999 blocks fail this and must not reach the summary, which
// stays at 315 when nothing counts.
TEST(UpdateIndex, AnIncompleteEntryEndsTheParse) {
  const struct {
    std::string text;
    size_t count;
    uint64_t summary;
  } cases[] = {
      {"", 0, 315},
      {Entry("5601", "1/1/2024", "/a/x.zip", "\n") + Entry("5602", "1/1/2024", "/a/y.zip", "\n") +
           "<version>9999\n<release-date>1/1/2024\n",
       2, 5602},
      {Entry("5601", "1/1/2024", "/a/x.zip", "\n") + Entry("9999", "1/1/2024", "no-separator.zip", "\n"), 1, 5601},
      {Entry("5601", "1/1/2024", "/a/", "\n"), 0, 315},
      {"<path> /a/x.zip\n<release-date> 1/1/2024\n<version> 7000\n", 0, 315},
  };
  for (const auto& c : cases) {
    const auto index = AnalyzeIdx(c.text);
    EXPECT_EQ(index.count, c.count) << c.text;
    EXPECT_EQ(index.entries[0].version, c.summary) << c.text;
  }
}

TEST(UpdateIndex, StopsAfterTwentyEntries) {
  std::string text;
  for (int i = 0; i < 25; ++i) text += Entry(std::to_string(6000 + i).c_str(), "1/1/2024", "/a/x.zip", "\r\n");
  const auto index = AnalyzeIdx(text);
  EXPECT_EQ(index.count, 20u);
  // Versions run from 6000 to 6024; the first twenty end at 6019, so the later, higher ones must
  // not win.
  EXPECT_EQ(index.entries[0].version, 6019u);
}

}  // namespace
}  // namespace kova::test
