#include "post/boot/boot_pages.h"

#include <gtest/gtest.h>

#include "engine/settings/save_discard.h"
#include "engine/store/legacy_dev_order.h"
#include "platform/device_path.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/boot/load_option.h"
#include "tests/engine/store_fixture.h"

namespace kova::post {
namespace {

using engine::BootOptionRecord;
namespace vi = engine::variable_index;

Bytes LoaderPath() {
  const auto path = DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  return Bytes(path->bytes().begin(), path->bytes().end());
}

int Messages = 0;
void CountMessage(std::u16string_view, std::u16string_view) { ++Messages; }

// The engine's store over the boot manager's own tables, as the driver connects them.
class BootPages : public test::StoreTest {
 protected:
  BootPages() {
    Messages = 0;
    engine::StoreSeams seams = engine::GetStoreSeams();
    seams.boot_options = BootOptionsForEngine;
    seams.driver_options = DriverOptionsForEngine;
    seams.selected_boot_option = SelectedLegacyOption;
    seams.reselect_boot_option = ReselectLegacyGroup;
    seams.set_bbs_priority = SetBbsPriority;
    seams.delete_removed_options = DeleteRemovedOptionVariables;
    seams.restore_removed_options = RestoreRemovedOptions;
    engine::SetStoreSeams(seams);
    SetBootPagesMessageBox(CountMessage);
    engine::ResetNeeded = false;
    engine::SavedInSession = false;
    firmware_.variables().Put(u"Setup", test::kSetupGuid, test::kNvBsRt, Bytes(16, 0));
    // Boot0001 and Boot0003 active, Boot0002 not.
    for (const uint16_t number : {1, 2, 3}) {
      firmware_.variables().Put(FormatOptionName(OptionKind::kBoot, number), test::kNvBsRt,
                                test::MakeLoadOption(number == 2 ? 0 : 1, u"Disk", LoaderPath()));
    }
    firmware_.variables().Put(u"BootOrder", test::kNvBsRt, OrderBytes({2, 3, 9}));
  }
  ~BootPages() override {
    RestoreRemovedOptions();
    GetBootOptionTables().SetForTest({}, {});
    ReselectLegacyGroup(std::nullopt);
    SetBootPagesMessageBox(nullptr);
  }

  std::vector<uint16_t> StoredOrder() { return ParseOrder(Stored(u"BootOrder")); }
  std::vector<uint16_t> CachedOrder() { return ParseOrder(Cached(vi::kBootOrder)); }
};

TEST_F(BootPages, ADeletedOptionIsGoneAfterTheSaveAndAReset) {
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(StoredOrder(), (std::vector<uint16_t>{3, 1, 2}));
  BuildCache();

  ASSERT_EQ(DeleteBootOption(1), Status::kSuccess);
  EXPECT_EQ(Messages, 1);
  // The inactive option stands in the cache as a disabled slot.
  EXPECT_EQ(CachedOrder(), (std::vector<uint16_t>{3, 0xFFFF}));
  EXPECT_EQ(Cached(vi::kBootOptionCount), OrderBytes({2}));
  EXPECT_EQ(tables.FindBoot(1), nullptr);
  ASSERT_TRUE(engine::SaveAllSettings());
  EXPECT_FALSE(firmware_.variables().Read(u"Boot0001"));
  EXPECT_EQ(StoredOrder(), (std::vector<uint16_t>{3, 2}));

  firmware_.PowerCycle();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  EXPECT_EQ(tables.FindBoot(1), nullptr);
  EXPECT_EQ(tables.boot().size(), 2u);
  EXPECT_EQ(StoredOrder(), (std::vector<uint16_t>{3, 2}));
}

TEST_F(BootPages, ADiscardPutsTheDeletedOptionBackSoThatEveryOrderedNumberHasOne) {
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  BuildCache();
  ASSERT_EQ(DeleteBootOption(3), Status::kSuccess);
  engine::DiscardAllChanges(false);

  ASSERT_NE(tables.FindBoot(3), nullptr);
  EXPECT_TRUE(firmware_.variables().Read(u"Boot0003"));
  EXPECT_EQ(CachedOrder(), (std::vector<uint16_t>{3, 1, 0xFFFF}));
  for (size_t entry = 0; entry < 3; ++entry) EXPECT_TRUE(tables.BootOptionNameAt(entry, true)) << entry;
  // The next save deletes nothing.
  ASSERT_TRUE(engine::SaveAllSettings());
  EXPECT_TRUE(firmware_.variables().Read(u"Boot0003"));
}

// The POST boot menu names its entries and marks the disabled ones by one walk of the cached order: the entry that
// it marks is the entry that it names.
TEST_F(BootPages, TheBootMenuMarksTheEntryThatItNames) {
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  for (BootOptionRecord& option : tables.boot()) option.name = u"Option " + std::u16string(1, u'0' + option.number);
  BuildCache();
  const uint16_t disabled = tables.free_boot_number();
  const struct {
    std::vector<uint16_t> order;
    std::u16string outside;  // the one option that the order does not name
  } cases[] = {
      {{disabled, 3, 2}, u"Option 1"},
      {{2, disabled, 1}, u"Option 3"},
  };
  for (const auto& c : cases) {
    engine::GetVariableCache().entries->at(vi::kBootOrder) = OrderBytes(c.order);
    for (size_t n = 0; n < 3; ++n) {
      const auto name = tables.BootOptionNameAt(n, true);
      ASSERT_TRUE(name.has_value()) << n;
      EXPECT_EQ(IsBootEntryDisabled(n, true, true), *name == c.outside) << std::string(name->begin(), name->end());
    }
  }
}

TEST_F(BootPages, ACachedOrderShorterThanTheTableIsReadOnlyAsFarAsItGoes) {
  BootOptionTables& tables = GetBootOptionTables();
  ASSERT_EQ(tables.Enumerate(), Status::kSuccess);
  BuildCache();
  engine::GetVariableCache().entries->at(vi::kBootOrder) = OrderBytes({3});
  ASSERT_EQ(DeleteBootOption(1), Status::kSuccess);
  EXPECT_EQ(CachedOrder(), (std::vector<uint16_t>{3}));
  ASSERT_EQ(DeleteBootOption(3), Status::kSuccess);
  EXPECT_EQ(CachedOrder(), (std::vector<uint16_t>{}));
}

TEST_F(BootPages, NothingIsDeletedOrAnnouncedForALegacyOrAnUnknownOption) {
  BootOptionRecord legacy;
  legacy.number = 5;
  legacy.attributes = BootOptionRecord::kActive;
  legacy.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  GetBootOptionTables().SetForTest({legacy}, {});
  BuildCache();
  EXPECT_EQ(DeleteBootOption(5), Status::kNotFound);
  EXPECT_EQ(DeleteBootOption(6), Status::kNotFound);
  EXPECT_EQ(DeleteDriverOption(1), Status::kNotFound);
  EXPECT_EQ(Messages, 0);
  EXPECT_EQ(GetBootOptionTables().boot().size(), 1u);
}

// One hard-disk group at the start of "LegacyDevOrder", selected through its option.
class BbsPriorities : public ::testing::Test {
 protected:
  void SetUp() override {
    BootOptionRecord legacy;
    legacy.number = 5;
    legacy.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
    legacy.group_offset = 0;
    legacy.members = {3, 1, 2};
    BootOptionRecord other;
    other.number = 1;
    GetBootOptionTables().SetForTest({other, legacy}, {});
    SelectLegacyGroup(5);
  }
  void TearDown() override {
    GetBootOptionTables().SetForTest({}, {});
    ReselectLegacyGroup(std::nullopt);
  }
  static Bytes Group(std::vector<uint16_t> entries) {
    Bytes value;
    AppendBytes(value, uint32_t{2});
    AppendBytes(value, static_cast<uint16_t>(2 + 2 * entries.size()));
    for (const uint16_t e : entries) AppendBytes(value, e);
    return value;
  }
  static constexpr uint16_t M = 0xFFFF;  // no option has this number: the disabled marker
};

TEST_F(BbsPriorities, AChoiceKeepsTheGroupAPermutationWithDisabledEntriesLast) {
  const struct {
    std::vector<uint16_t> before;
    size_t position;
    uint16_t chosen;
    std::vector<uint16_t> after;
  } cases[] = {
      {{3, 1, 2}, 1, M, {3, 2, M}},  // disabling moves the rest up
      {{3, M, M}, 1, 2, {3, 2, M}},  // a device not in the group takes the first disabled slot
      {{3, 1, M}, 2, 3, {1, 3, M}},  // a listed device moves to the end of the enabled ones
      {{3, 1, 2}, 0, 2, {2, 1, 3}},  // two enabled entries swap
      {{3, 1, 2}, 1, 7, {3, 7, 2}},  // a device disabled elsewhere replaces the one there
      {{3, 1, 2}, 1, 1, {3, 1, 2}},  // the same value changes nothing
  };
  for (const auto& c : cases) {
    const auto result = SetBbsPriority(Group(c.before), 6 + 2 * c.position, BytesOf(c.chosen));
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(*result, Group(c.after)) << c.position << " " << c.chosen;
  }
}

TEST_F(BbsPriorities, WithoutAGroupOrOutsideItNothingChanges) {
  const Bytes value = Group({3, 1, 2});
  EXPECT_EQ(*SetBbsPriority(value, 6 + 2 * 3, BytesOf(uint16_t{1})), value);  // past the group
  EXPECT_EQ(*SetBbsPriority(value, 2, BytesOf(uint16_t{1})), value);          // in the header
  // The selection is held by number: a rebuilt table still finds it, a missing option gives no group.
  BootOptionRecord legacy = *GetBootOptionTables().FindBoot(5);
  GetBootOptionTables().SetForTest({legacy}, {});
  EXPECT_EQ(*SetBbsPriority(value, 6, BytesOf(uint16_t{2})), Group({2, 1, 3}));
  GetBootOptionTables().SetForTest({}, {});
  EXPECT_EQ(*SetBbsPriority(value, 6, BytesOf(uint16_t{2})), value);
  ReselectLegacyGroup(std::nullopt);
  EXPECT_EQ(*SetBbsPriority(value, 6, BytesOf(uint16_t{2})), value);
}

TEST_F(BbsPriorities, MovingAnEntryTakesItsNeighboursValue) {
  const Bytes value = Group({3, 1, M});
  EXPECT_EQ(MoveBbsPriority(value, 6, true), 3);  // the first stays first
  EXPECT_EQ(MoveBbsPriority(value, 8, true), 3);
  EXPECT_EQ(MoveBbsPriority(value, 6, false), 1);
  EXPECT_EQ(MoveBbsPriority(value, 8, false), 1);  // the next is disabled
  EXPECT_EQ(MoveBbsPriority(value, 10, true), M);  // a disabled entry does not move
}

}  // namespace
}  // namespace kova::post
