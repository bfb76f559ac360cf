// The internet update's request paths: the board's index on either server, and the offered file's path, which the
// server names and which must never reach the request line with a blank or a control character in it.

#include "update/pages/internet_update.h"

#include <gtest/gtest.h>

#include <string>

namespace kova::test {
namespace {

TEST(InternetUpdate, TheIndexIsTheBoardsOnTheChosenServer) {
  EXPECT_EQ(update::IndexPath(true), "/firmware/index/main/VALEX-B100M-K.idx");
  EXPECT_EQ(update::IndexPath(false), "/firmware/index/alt/VALEX-B100M-K.idx");
}

TEST(InternetUpdate, AnOfferedPathHasSlashesOnlyAndFitsOrIsRefused) {
  const std::u16string long_folder(95, u'a');
  const std::u16string_view long_view = long_folder;
  const struct {
    std::u16string_view folder, name;
    std::string path;
  } cases[] = {
      {u"\\bios\\b100", u"B100_5700.zip", "/bios/b100/B100_5700.zip"},
      {u"/bios", u"B100.zip", "/bios/B100.zip"},
      {u"\\bios", u"B 100.zip", ""},                                         // a blank would end the request's path
      {u"\\bios", u"B100.zip\r\nHost: x", ""},                               // and a line break would add a header
      {u"\\bios", u"B\u00e9.zip", ""},                                       // nothing beyond ASCII
      {long_folder, u"a.zip", ""},                                           // 101 characters: beyond the 200-byte path
      {long_view.substr(0, 93), u"a.zip", std::string(93, 'a') + "/a.zip"},  // 99 fit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(update::DownloadPath(c.folder, c.name), c.path) << std::string(c.name.begin(), c.name.end());
  }
}

}  // namespace
}  // namespace kova::test
