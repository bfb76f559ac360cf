#include <gtest/gtest.h>

#include "board/legacy_bios.h"
#include "engine/hii/hii_protocols.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/legacy_dev_order.h"
#include "kova/string_ids.h"
#include "platform/efi/guids.h"
#include "platform/efi/legacy_bios.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/boot/load_option.h"
#include "post/flow/post_state.h"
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

std::vector<uint16_t> BbsPriorities() {
  auto* bios = LocateProtocol<efi::LegacyBiosProtocol>();
  uint16_t hdd_count = 0, bbs_count = 0;
  efi::HddInfo* hdd = nullptr;
  efi::BbsTableEntry* table = nullptr;
  std::vector<uint16_t> priorities;
  if (bios == nullptr || IsError(bios->get_bbs_info(bios, &hdd_count, &hdd, &bbs_count, &table))) return priorities;
  for (uint16_t i = 0; i < bbs_count; ++i) {
    const uint16_t priority = table[i].boot_priority;  // the entries are packed
    priorities.push_back(priority);
  }
  return priorities;
}

void SetBbsPriorities(uint16_t value) {
  auto* bios = LocateProtocol<efi::LegacyBiosProtocol>();
  uint16_t hdd_count = 0, bbs_count = 0;
  efi::HddInfo* hdd = nullptr;
  efi::BbsTableEntry* table = nullptr;
  ASSERT_EQ(bios->get_bbs_info(bios, &hdd_count, &hdd, &bbs_count, &table), Status::kSuccess);
  for (uint16_t i = 0; i < bbs_count; ++i) table[i].boot_priority = value;
}

// A launch by number sets the BBS priorities of its group, except in flow 7, where the platform's boot decides.
TEST(LegacyBoot, ALaunchByNumberGivesTheGroupItsPrioritiesExceptInFlowSeven) {
  test::TestFirmware firmware;
  test::RegisterOwnStrings(firmware, {{strings::kTypeHdd, u"HDD"}, {strings::kUsbSataDevice, u"USB SATA Device %d"}});
  firmware.volumes().Add(u"first", false);
  firmware.volumes().Add(u"second", false);
  ASSERT_EQ(board::InstallLegacyBios(true), Status::kSuccess);
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  const BootOptionRecord* disks = nullptr;
  for (const BootOptionRecord& option : tables.boot()) {
    if (option.is_legacy() && option.members.size() == 2) disks = &option;
  }
  ASSERT_NE(disks, nullptr);
  const uint16_t first = disks->members[0];
  const uint16_t number = disks->number;

  SetBbsPriorities(0x42);
  const uint8_t post_status = engine::PostStatus;
  GetPostFlow().pending_boot_flow = boot_flow::kSingleAttempt;
  (void)LaunchBootOption(number);
  EXPECT_EQ(BbsPriorities(), std::vector<uint16_t>(BbsPriorities().size(), 0x42));
  engine::PostStatus = post_status;  // a launch in flow 7 leaves the driver booting

  GetPostFlow().pending_boot_flow = 0;
  (void)LaunchBootOption(number);
  const std::vector<uint16_t> priorities = BbsPriorities();
  ASSERT_LT(first, priorities.size());
  EXPECT_EQ(priorities[first], 0) << "the group's first device boots first";
  tables.SetForTest({}, {});
  board::RemoveLegacyBios();
  engine::SetOwnHiiHandle(nullptr);
}

}  // namespace
}  // namespace kova::post
