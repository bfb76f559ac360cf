// The file browser of the updater and the profile page, over the test firmware's volumes.

#include "update/pages/file_browser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using update::BrowserChoice;
using update::FileBrowser;

std::vector<std::u16string> Names(const FileBrowser& browser) {
  std::vector<std::u16string> names;
  for (const auto& entry : browser.entries()) names.push_back(entry.name);
  return names;
}

class FileBrowserTest : public ::testing::Test {
 protected:
  FileBrowserTest() {
    Volume::Options fixed;
    fixed.removable = false;
    disk_ = &firmware_.volumes().Add(fixed);
    stick_ = &firmware_.volumes().Add(Volume::Options{});
    disk_->WriteFile(u"\\DISK.CAP", Bytes{1});
  }

  TestFirmware firmware_;
  Volume* disk_ = nullptr;
  Volume* stick_ = nullptr;
};

TEST_F(FileBrowserTest, OpensTheFirstStickByItsOwnNameAndListsNamesThatContainAPattern) {
  for (const char16_t* name : {u"\\A.CAP", u"\\B.cap", u"\\C.Cap", u"\\D.CAP.OLD", u"\\E.BIN"}) {
    stick_->WriteFile(name, Bytes(3, 7));
  }
  stick_->MakeDirectory(u"\\FW");
  FileBrowser browser(u".cap", u".CAP");
  ASSERT_TRUE(browser.Open());
  // The internal disk comes first among the volumes, and is never browsed.
  EXPECT_EQ(browser.path(), u"fs1:\\");
  EXPECT_EQ(Names(browser), (std::vector<std::u16string>{u"A.CAP", u"B.cap", u"D.CAP.OLD", u"FW"}));
  const auto lines = browser.Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0].ends_with(u"          3        A.CAP")) << std::string(lines[0].begin(), lines[0].end());
  EXPECT_TRUE(lines[3].ends_with(u"          <DIR>        FW"));
  EXPECT_EQ(lines[0][2], u'/');
}

TEST_F(FileBrowserTest, FoldersOpenFilesReportTheirPathAndAStaleIndexReachesNothing) {
  stick_->WriteFile(u"\\FW\\NEW.CAP", Bytes(5, 1));
  FileBrowser browser(u".cap", u".CAP");
  ASSERT_TRUE(browser.Open());
  ASSERT_EQ(Names(browser), std::vector<std::u16string>{u"FW"});
  EXPECT_EQ(browser.Choose(0).kind, BrowserChoice::Kind::kListed);
  EXPECT_EQ(browser.path(), u"fs1:\\FW\\");
  const BrowserChoice file = browser.Choose(0);
  EXPECT_EQ(file.kind, BrowserChoice::Kind::kFile);
  EXPECT_EQ(file.path, u"fs1:\\FW\\NEW.CAP");
  EXPECT_EQ(browser.Choose(1).kind, BrowserChoice::Kind::kNothing);
  // The file went while its line was shown: the folder is listed again and the choice reaches nothing.
  stick_->Remove(u"\\FW\\NEW.CAP");
  EXPECT_EQ(browser.Choose(0).kind, BrowserChoice::Kind::kNothing);
  EXPECT_TRUE(browser.entries().empty());
  // The stick is pulled: the list empties.
  stick_->WriteFile(u"\\FW\\NEW.CAP", Bytes(5, 1));
  ASSERT_TRUE(browser.List());
  stick_->Eject();
  EXPECT_EQ(browser.Choose(0).kind, BrowserChoice::Kind::kNoFolder);
  EXPECT_TRUE(browser.entries().empty());
  EXPECT_EQ(browser.ChooseDrive(1).kind, BrowserChoice::Kind::kNothing);
}

TEST_F(FileBrowserTest, APathNeverGrowsBeyondItsBuffer) {
  // Each folder adds 41 characters: eight of them fit behind "fs1:\" (333), the ninth would not.
  std::u16string path;
  const std::u16string folder(40, u'F');
  for (int depth = 0; depth < 9; ++depth) path += u"\\" + folder;
  stick_->MakeDirectory(path);
  FileBrowser browser(u".cap", u".CAP");
  ASSERT_TRUE(browser.Open());
  for (int depth = 0; depth < 8; ++depth) ASSERT_EQ(browser.Choose(0).kind, BrowserChoice::Kind::kListed);
  EXPECT_EQ(browser.path().size(), 5u + 8 * 41);
  const BrowserChoice deeper = browser.Choose(0);
  EXPECT_EQ(deeper.kind, BrowserChoice::Kind::kTooLong);
  EXPECT_EQ(browser.path().size(), 5u + 8 * 41);
}

TEST(FileBrowser, NoStickNoBrowser) {
  TestFirmware firmware;
  Volume::Options fixed;
  fixed.removable = false;
  firmware.volumes().Add(fixed);
  FileBrowser browser(u".cap", u".CAP");
  EXPECT_FALSE(browser.Open());
  EXPECT_FALSE(browser.has_drives());
}

TEST(FileBrowser, TheParentOfAFolderCutsItsLastName) {
  const struct {
    std::u16string_view path, parent;
  } cases[] = {
      {u"fs2:\\FW\\OLD\\", u"fs2:\\FW\\"},
      {u"fs2:\\FW\\", u"fs2:\\"},
      {u"fs2:\\", u"fs2:\\"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::ParentFolder(c.path), c.parent);
}

}  // namespace
}  // namespace kova::test
