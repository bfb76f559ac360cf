#include <gtest/gtest.h>

#include "board/legacy_bios.h"
#include "engine/hii/hii_protocols.h"
#include "engine/store/legacy_dev_order.h"
#include "kova/string_ids.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/load_option.h"
#include "post/policy/platform_hooks.h"
#include "tests/firmware/test_firmware.h"
#include "tests/post/own_strings.h"

namespace kova::post {
namespace {

// The board's Legacy BIOS over two fixed drives and a stick: its options and groups are found by the enumeration,
// and a legacy boot of the hard-disk group tries the group's further devices.
TEST(LegacyBoot, TheBoardsGroupsAreFoundAndTheFurtherDevicesOfAGroupTried) {
  test::TestFirmware firmware;
  test::RegisterOwnStrings(firmware, {{strings::kTypeHdd, u"HDD"}, {strings::kUsbSataDevice, u"USB SATA Device %d"}});
  firmware.volumes().Add(u"first", false);
  firmware.volumes().Add(u"second", false);
  firmware.volumes().Add(u"stick", true);
  ASSERT_EQ(board::InstallLegacyBios(true), Status::kSuccess);
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);

  const BootOptionRecord* disks = nullptr;
  for (const BootOptionRecord& option : tables.boot()) {
    if (option.is_legacy() && option.name == u"Hard Drive") disks = &option;
  }
  ASSERT_NE(disks, nullptr);
  EXPECT_EQ(disks->members.size(), 2u);
  // The BBS entries carry no description: the devices are named by their connection and their kind.
  EXPECT_EQ(disks->member_names, (std::vector<std::u16string>{u"USB SATA Device 0 HDD", u"USB SATA Device 1 HDD"}));
  EXPECT_EQ(ReadVariableAs<uint16_t>(u"LegacyDev", engine::kLegacyDevOrderGuid).value_or(0), 2);

  firmware.variables().Put(u"BootCurrent", test::kBsRt,
                           Bytes(BytesOf(disks->number).begin(), BytesOf(disks->number).end()));
  LegacyBootCurrentHook();
  EXPECT_EQ(board::LegacyBootCalls(), (std::vector<uint16_t>{2}));
  tables.SetForTest({}, {});
  board::RemoveLegacyBios();
  engine::SetOwnHiiHandle(nullptr);
}

}  // namespace
}  // namespace kova::post
