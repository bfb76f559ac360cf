#include "driver/post_wiring.h"

#include <gtest/gtest.h>

#include "platform/device_path.h"
#include "post/boot/boot_options.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/post_state.h"
#include "tests/firmware/test_firmware.h"

namespace kova::driver {
namespace {

engine::BootOptionRecord Option(uint16_t number, std::u16string name, uint32_t attributes) {
  engine::BootOptionRecord record;
  record.number = number;
  record.attributes = attributes;
  record.name = std::move(name);
  const auto file = DevicePath::FilePath(u"\\EFI\\none.efi");
  const ByteView path = file->bytes();
  record.device_path.assign(path.begin(), path.end());
  return record;
}

// The boot menus list the boot manager's entries and boot them through it.
TEST(PostWiring, TheBootMenusListAndBootTheBootManagersEntries) {
  test::TestFirmware firmware;
  post::GetBootOptionTables().SetForTest({Option(1, u"First", 1), Option(2, u"Inactive", 0), Option(3, u"Third", 1)},
                                         {});
  ConnectPostFlow();
  ASSERT_EQ(post::InitBootNowMenu(), Status::kSuccess);
  std::vector<std::u16string> names;
  for (const post::BootNowEntry& entry : post::BootNowEntries()) names.push_back(entry.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"First", u"Inactive", u"Third"}));

  const post::BootMenuSeams& seams = post::GetBootMenuSeams();
  // Without a cached "BootOrder" to judge by, every entry counts as disabled.
  ASSERT_NE(seams.entry_disabled, nullptr);
  EXPECT_TRUE(seams.entry_disabled(0));
  ASSERT_NE(seams.boot_entry, nullptr);
  // Nothing loads here: the entry's file is missing, and past the last entry there is none.
  EXPECT_EQ(seams.boot_entry(0), Status::kNotFound);
  EXPECT_EQ(seams.boot_entry(3), Status::kOutOfResources);
  post::GetPostFlow().enter_setup_requested = true;
  EXPECT_TRUE(seams.enter_setup_requested());
  post::GetPostFlow() = post::PostFlowState{};
  post::GetBootOptionTables().SetForTest({}, {});
}

}  // namespace
}  // namespace kova::driver
