// The settings listing's file: UTF-16 with its byte-order mark, the time stamp, one CR LF line for each setting cut
// to 99 characters, and no terminating 0.
#include "update/pages/profile_listing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kova::test {
namespace {

std::u16string Characters(const Bytes& file) {
  std::u16string text;
  for (size_t i = 0; i + 1 < file.size(); i += 2) text.push_back(static_cast<char16_t>(file[i] | file[i + 1] << 8));
  return text;
}

TEST(SettingsListing, TheFileIsStampedAndEachLineEndsInCrLfWithoutATerminator) {
  const std::u16string long_prompt(120, u'p');
  const struct {
    std::vector<std::u16string> lines;
    std::u16string text;
  } cases[] = {
      {{u"Fan mode [Quiet]", u"Ratio [40]"}, u"\uFEFF[2024/03/05 12:03:09]\r\nFan mode [Quiet]\r\nRatio [40]\r\n"},
      {{long_prompt}, u"\uFEFF[2024/03/05 12:03:09]\r\n" + std::u16string(99, u'p') + u"\r\n"},
      {{}, u"\uFEFF[2024/03/05 12:03:09]\r\n"},
  };
  for (const auto& c : cases) {
    const Bytes file = update::ListingFile(efi::Time{2024, 3, 5, 12, 3, 9}, c.lines);
    EXPECT_EQ(file.size(), c.text.size() * 2) << "two bytes a character and nothing more";
    EXPECT_EQ(Characters(file), c.text);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file[0], 0xFF);
    EXPECT_EQ(file[1], 0xFE) << "little endian";
  }
}

}  // namespace
}  // namespace kova::test
