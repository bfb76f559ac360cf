// The volume list and the file operations that screenshots, the updater and the profile page share.

#include "gui/session/usb_volumes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/efi/device_path.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

namespace dp = efi::device_path;
using gui::UsbVolumeList;

DevicePath PathOf(const std::vector<std::vector<uint8_t>>& nodes) {
  std::vector<uint8_t> bytes;
  for (const auto& node : nodes) bytes.insert(bytes.end(), node.begin(), node.end());
  const std::vector<uint8_t> end = device_paths::End();
  bytes.insert(bytes.end(), end.begin(), end.end());
  return *DevicePath::Parse(bytes);
}

TEST(UsbVolumes, AStickIsUsbWholeOrPartitionedButADiscOrAnotherBusIsNot) {
  const auto usb = device_paths::Node(dp::kTypeMessaging, dp::kMessagingUsb, {1, 0});
  const auto sata = device_paths::Node(dp::kTypeMessaging, 0x12, {0, 0, 0xFF, 0xFF, 0, 0});
  const auto partition = device_paths::Node(dp::kTypeMedia, dp::kMediaHardDrive, std::vector<uint8_t>(38));
  const auto disc = device_paths::Node(dp::kTypeMedia, dp::kMediaCdRom, std::vector<uint8_t>(20));
  const auto pci = device_paths::Pci(0x14, 0);
  const struct {
    std::vector<std::vector<uint8_t>> nodes;
    bool usb;
  } cases[] = {
      {{pci, usb}, true},                    // formatted whole
      {{pci, usb, partition}, true},         // a partitioned stick
      {{pci, usb, usb, partition}, true},    // behind a hub
      {{pci, usb, disc}, false},             // an optical drive on USB
      {{pci, sata, partition}, false},       // a fixed disk
      {{pci, sata, usb, partition}, false},  // the walk ends at the first other bus
      {{pci}, false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(gui::IsUsbVolumePath(PathOf(cases[i].nodes)), cases[i].usb) << "case " << i;
  }
}

TEST(UsbVolumes, NamesCountEveryVolumeAndUsbLabelsCountTheSticks) {
  TestFirmware firmware;
  UsbVolumeList list;
  EXPECT_FALSE(gui::ScanUsbFileSystems(list));
  EXPECT_EQ(gui::EnumerateUsbVolumes(), Status::kUnsupported);
  EXPECT_TRUE(gui::UsbVolumes().empty());

  Volume::Options fixed;
  fixed.removable = false;
  fixed.capacity = 100ull << 20;
  firmware.volumes().Add(fixed);
  firmware.volumes().Add(fixed);
  Volume::Options stick;
  stick.capacity = 7630ull << 20;
  firmware.volumes().Add(stick);
  ASSERT_TRUE(gui::ScanUsbFileSystems(list));
  ASSERT_EQ(list.volumes.size(), 3u);
  EXPECT_EQ(list.volumes[0].name, u"fs0:\\");
  EXPECT_EQ(list.volumes[1].label, u"fs1:\\ [100 MB]");
  EXPECT_FALSE(list.volumes[1].usb);
  EXPECT_TRUE(list.volumes[2].usb) << "a partition on a stick is a USB volume";
  ASSERT_EQ(list.usb.size(), 1u);
  EXPECT_EQ(list.usb[0].volume, 2u);
  EXPECT_EQ(list.usb[0].name, u"fs2:\\");
  EXPECT_EQ(list.usb[0].label, u"fs0:\\ [USB 7630 MB]");

  ASSERT_EQ(gui::EnumerateUsbVolumes(), Status::kSuccess);
  ASSERT_EQ(gui::UsbVolumes().size(), 1u);
  EXPECT_EQ(gui::UsbVolumes()[0].prefix, u"fs2:\\");
  gui::FreeUsbVolumeList();
  EXPECT_TRUE(gui::UsbVolumes().empty());
}

TEST(UsbVolumes, AVolumeNumberIsReadFromThePrefix) {
  const struct {
    std::u16string_view path;
    uint64_t index;
  } cases[] = {
      {u"fs12:\\EFI\\BOOT\\x.efi", 12},
      {u"fs:\\a", 0},
      {u"fs0:\\", 0},
      {u"sf3:", 3},
      {u"fs 7:\\x", 7},
      {u"fs4x2:\\x", 4},
      {u"42", 42},
      {u"fs99999999999999999999:", UINT64_MAX},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gui::ParseVolumeIndex(c.path), c.index) << std::string(c.path.begin(), c.path.end());
  std::u16string text = u"ffsabcff";
  gui::TrimCharacter(text, u'f');
  EXPECT_EQ(text, u"sabc");
  text = u"ffff";
  gui::TrimCharacter(text, u'f');
  EXPECT_EQ(text, u"");
}

TEST(UsbVolumes, AWriteReplacesTheWholeFileAndAFailedWriteSaysSo) {
  TestFirmware firmware;
  Volume& stick = firmware.volumes().Add(u"STICK", true);
  stick.WriteFile(u"\\SHOT.BMP", Bytes(100, 0xAA));
  UsbVolumeList list;
  ASSERT_TRUE(gui::ScanUsbFileSystems(list));
  constexpr uint64_t kCreate = efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate;
  {
    auto file = gui::OpenFileOnVolume(list, u"fs0:\\SHOT.BMP", kCreate);
    ASSERT_TRUE(file);
    EXPECT_EQ(gui::WriteFileData(*file, Bytes(10, 0x55)), Status::kSuccess);
  }
  EXPECT_EQ(stick.ReadFile(u"\\SHOT.BMP"), Bytes(10, 0x55)) << "the older, longer file keeps no tail";
  {
    auto file = gui::OpenFileOnVolume(list, u"fs0:\\SHOT.BMP", efi::kFileModeRead);
    ASSERT_TRUE(file);
    auto read = gui::ReadWholeFile(*file);
    ASSERT_TRUE(read);
    EXPECT_EQ(Bytes(read->view().begin(), read->view().end()), Bytes(10, 0x55));
  }
  EXPECT_FALSE(gui::OpenFileOnVolume(list, u"fs1:\\SHOT.BMP", efi::kFileModeRead)) << "no such volume";
  EXPECT_FALSE(gui::OpenFileOnVolume(list, u"fs0:SHOT.BMP", efi::kFileModeRead)) << "no backslash";
  EXPECT_FALSE(gui::OpenFileOnVolume(list, u"fs0:\\NONE.BMP", efi::kFileModeRead));
  {
    auto file = gui::OpenFileOnVolume(list, u"fs0:\\SHOT.BMP", kCreate);
    ASSERT_TRUE(file);
    stick.FailWrites(Status::kVolumeFull);
    EXPECT_TRUE(IsError(gui::WriteFileData(*file, Bytes(20, 1))));
    stick.FailWrites(Status::kSuccess);
  }
  EXPECT_EQ(stick.open_files(), 0u);
}

TEST(UsbVolumes, AListingHoldsFoldersAndTheFilesThatMatch) {
  TestFirmware firmware;
  Volume& stick = firmware.volumes().Add(u"STICK", true);
  stick.WriteFile(u"\\IMG\\A.CAP", Bytes(3, 1));
  stick.WriteFile(u"\\IMG\\B.cap", Bytes(5, 1));
  stick.WriteFile(u"\\IMG\\RECAPTURE.BIN", Bytes(7, 1));
  stick.WriteFile(u"\\IMG\\NOTES.TXT", Bytes(1, 1));
  stick.MakeDirectory(u"\\IMG\\SUB");
  UsbVolumeList list;
  ASSERT_TRUE(gui::ScanUsbFileSystems(list));
  auto listing = gui::ListDirectory(list, u"fs0:\\IMG", u".CAP", u".cap");
  ASSERT_TRUE(listing);
  std::vector<std::u16string> names;
  for (const auto& entry : *listing) names.push_back(entry.name + (entry.is_directory ? u"/" : u""));
  EXPECT_EQ(names, (std::vector<std::u16string>{u"A.CAP", u"B.cap", u"SUB/"}));
  EXPECT_EQ((*listing)[1].size, 5u);
  auto middle = gui::ListDirectory(list, u"fs0:\\IMG", u"CAP", u"CAP");
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->size(), 3u) << "A.CAP, RECAPTURE.BIN and SUB: a pattern inside a name keeps it";
  EXPECT_FALSE(gui::ListDirectory(list, u"fs0:\\NONE", u".CAP", u".cap"));
  EXPECT_FALSE(gui::ListDirectory(UsbVolumeList{}, u"fs0:\\IMG", u".CAP", u".cap"));
}

}  // namespace
}  // namespace kova::test
