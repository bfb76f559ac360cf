#include "post/boot/legacy_groups.h"

#include <gtest/gtest.h>

#include "engine/store/legacy_dev_order.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/load_option.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr uint32_t kStored = kVariableNonVolatileAccess;

// A Legacy BIOS service whose BBS table holds eight entries without device handles.
efi::BbsTableEntry gTable[8];

Status EFIAPI GetBbsInfo(efi::LegacyBiosProtocol*, uint16_t* hdd_count, efi::HddInfo** hdd_info, uint16_t* bbs_count,
                         efi::BbsTableEntry** table) {
  *hdd_count = 0;
  *hdd_info = nullptr;
  *bbs_count = 8;
  *table = gTable;
  return Status::kSuccess;
}

Bytes LegacyOption(uint16_t device_type) {
  // A lone BBS node {type 5, subtype 1, length, device type, status flags, description "x"}, then the end node.
  const Bytes path = {5, 1, 9, 0, static_cast<uint8_t>(device_type), 0, 0, 0, 'x', 0x7F, 0xFF, 4, 0};
  Bytes out;
  AppendBytes(out, uint32_t{1});
  AppendBytes(out, static_cast<uint16_t>(path.size()));
  AppendBytes(out, char16_t{u'L'});
  AppendBytes(out, char16_t{0});
  AppendBytes(out, ByteView(path));
  return out;
}

Bytes Group(uint32_t type, std::vector<uint16_t> entries) {
  Bytes out;
  AppendBytes(out, type);
  AppendBytes(out, static_cast<uint16_t>(2 + 2 * entries.size()));
  for (const uint16_t e : entries) AppendBytes(out, e);
  return out;
}

class LegacyGroupsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    legacy_.get_bbs_info = GetBbsInfo;
    efi::Handle handle = nullptr;
    ASSERT_EQ(firmware_.protocols().InstallProtocolInterface(&handle, &efi::LegacyBiosProtocol::kGuid,
                                                             efi::InterfaceType::kNative, &legacy_),
              Status::kSuccess);
  }
  test::TestFirmware firmware_;
  efi::LegacyBiosProtocol legacy_{};
};

TEST_F(LegacyGroupsTest, OptionsTakeTheirOwnGroupsAndDisabledDevicesGoLast) {
  firmware_.variables().Put(u"Boot0001", kStored, LegacyOption(2));
  firmware_.variables().Put(u"Boot0002", kStored, LegacyOption(2));
  firmware_.variables().Put(u"Boot0003", kStored, LegacyOption(3));  // no CD/DVD group: dropped
  firmware_.variables().Put(u"Boot0004", kStored, LegacyOption(6));
  firmware_.variables().Put(u"BootOrder", kStored, OrderBytes({1, 2, 3, 4}));
  Bytes groups = Group(2, {0xFF03, 1, 0xFF02});
  AppendBytes(groups, ByteView(Group(2, {4})));
  AppendBytes(groups, ByteView(Group(6, {0xFF05, 6, 0x0FF})));  // index 0xFF lies past the table
  firmware_.variables().Put(u"LegacyDevOrder", engine::kLegacyDevOrderGuid, 7, groups);

  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(ParseOrder(*firmware_.variables().Read(u"BootOrder")), (std::vector<uint16_t>{1, 2, 4}));

  Bytes expected = Group(2, {1, 0xFF03, 0xFF02});  // devices without a path stay disabled, behind the others
  AppendBytes(expected, ByteView(Group(2, {4})));
  AppendBytes(expected, ByteView(Group(6, {5, 6})));  // a network group is enabled again
  EXPECT_EQ(firmware_.variables().Read(u"LegacyDevOrder", engine::kLegacyDevOrderGuid), expected);
  EXPECT_EQ(firmware_.variables().Read(u"LegacyDev", engine::kLegacyDevOrderGuid), (Bytes{3, 0}));

  EXPECT_EQ(tables.FindBoot(1)->members, (std::vector<uint16_t>{1, 3, 2}));
  EXPECT_EQ(tables.FindBoot(2)->group_offset, 12u);
  EXPECT_EQ(tables.FindBoot(2)->members, (std::vector<uint16_t>{4}));
  EXPECT_EQ(tables.CountBootEntries(), 3u + 1 + 0 + 2) << "option 3 keeps its record, with no devices";
}

TEST_F(LegacyGroupsTest, AGroupThatDoesNotFitRewritesNothing) {
  firmware_.variables().Put(u"Boot0001", kStored, LegacyOption(2));
  firmware_.variables().Put(u"BootOrder", kStored, OrderBytes({1}));
  Bytes groups = Group(2, {1});
  groups[4] = 0x40;  // the size runs past the value
  firmware_.variables().Put(u"LegacyDevOrder", engine::kLegacyDevOrderGuid, 7, groups);
  ASSERT_EQ(GetBootOptionTables().Enumerate(), Status::kSuccess);
  EXPECT_EQ(firmware_.variables().Read(u"LegacyDevOrder", engine::kLegacyDevOrderGuid), groups);
  EXPECT_EQ(firmware_.variables().Read(u"LegacyDev", engine::kLegacyDevOrderGuid), (Bytes{0, 0}));
}

// The defaults that the load of defaults takes: their groups follow the legacy options of the stored "BootOrder".
TEST_F(LegacyGroupsTest, DefaultGroupsAreSortedByTheBootOrder) {
  firmware_.variables().Put(u"Boot0001", kStored, LegacyOption(2));
  firmware_.variables().Put(u"Boot0002", kStored, LegacyOption(6));
  firmware_.variables().Put(u"BootOrder", kStored, OrderBytes({2, 1}));
  Bytes stored = Group(6, {5, 6});
  AppendBytes(stored, ByteView(Group(2, {1, 3})));
  firmware_.variables().Put(u"LegacyDevOrder", engine::kLegacyDevOrderGuid, 7, stored);
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);

  Bytes defaults = Group(2, {3, 1});
  AppendBytes(defaults, ByteView(Group(6, {6, 5})));
  const auto sorted = SortLegacyGroupsByBootOrder(defaults, tables.boot());
  ASSERT_TRUE(sorted.ok());
  Bytes expected = Group(6, {6, 5});
  AppendBytes(expected, ByteView(Group(2, {3, 1})));
  EXPECT_EQ(*sorted, expected);
  EXPECT_EQ(tables.FindBoot(1)->group_offset, 10u);
  EXPECT_EQ(tables.FindBoot(2)->group_offset, 0u);

  Bytes broken = defaults;
  broken[4] = 0x40;  // the first group runs past the image
  EXPECT_FALSE(SortLegacyGroupsByBootOrder(broken, tables.boot()).ok());
  firmware_.variables().Put(u"BootOrder", kStored, OrderBytes({2, 9, 1}));  // 9 has no option
  EXPECT_FALSE(SortLegacyGroupsByBootOrder(defaults, tables.boot()).ok());
}

}  // namespace
}  // namespace kova::post
