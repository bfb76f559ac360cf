// The special references of the graphical setup on the test firmware, through the same boot manager as the
// text-mode setup's: a row of the boot-override list boots its entry, a reference with a path list launches it, a
// row of the legacy groups selects its option before its page opens, and the action entries reach the setup's action
// table, the firmware updater's row included.

#include <gtest/gtest.h>

#include <memory>

#include "driver/security_wiring.h"
#include "engine/settings/save_discard.h"
#include "engine/store/store_seams.h"
#include "engine/text/setup_app.h"
#include "gui/dialogs/confirmations.h"
#include "gui/items/item_tree.h"
#include "gui/items/widget_factory.h"
#include "gui/session/updater_entry.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/boot/special_control.h"
#include "post/flow/post_state.h"
#include "tests/firmware/test_firmware.h"
#include "tests/post/special_references.h"

namespace kova::gui {
namespace {

using engine::BootOptionRecord;
namespace flag = post::special_flag;
namespace kind = post::special_kind;

constexpr efi::Guid kOverrideGuid = {0x5BEC1A12, 1, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kGroupGuid = {0x5BEC1A12, 1, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr efi::Guid kToolGuid = {0x5BEC1A12, 1, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr efi::Guid kActionGuid = {0x5BEC1A12, 1, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
enum List : size_t { kOverride, kGroups, kTool, kActions };
constexpr uint16_t kUpdaterAction = 0x27;

int UpdaterOpened = 0;

BootOptionRecord Option(uint16_t number, Bytes path) {
  BootOptionRecord r;
  r.number = number;
  r.attributes = BootOptionRecord::kActive;
  r.device_path = std::move(path);
  return r;
}

BootOptionRecord Legacy(uint16_t number) { return Option(number, {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0}); }

class SpecialReferenceRows : public ::testing::Test {
 protected:
  void SetUp() override {
    driver::ConnectBootPagesAndSecurity();
    UpdaterOpened = 0;
    SetUpdaterEntry({.enter = [] {
      ++UpdaterOpened;
      return Status::kSuccess;
    }});
  }
  void TearDown() override {
    SetUpdaterEntry({});
    post::SetSpecialControlSeams({});
    engine::SetTextAppSeams({});
    engine::SetStoreSeams({});
    post::SetDiskPasswordBox(nullptr);
    post::SetBootPagesMessageBox(nullptr);
    post::GetBootOptionTables().SetForTest({}, {});
    post::ReselectLegacyGroup(std::nullopt);
    post::GetPostFlow().setup_only_flow = false;
  }

  // Two boot options on a volume, and the starts of their images.
  void AddBootOptions() {
    test::Volume& volume = firmware_.volumes().Add(u"disk", false);
    for (const char16_t* file : {u"\\one.efi", u"\\two.efi"}) {
      volume.WriteFile(file, Bytes{1});
      firmware_.images().Register(volume.FilePath(file), {[this, file](efi::Handle, efi::SystemTable*) {
                                    started_.push_back(file);
                                    return Status::kSuccess;
                                  }});
    }
    post::GetBootOptionTables().SetForTest(
        {Option(1, volume.FilePath(u"\\one.efi")), Option(2, volume.FilePath(u"\\two.efi"))}, {});
  }

  // A row that stands for entry `index` of a list, as the graphical setup makes one for each entry.
  std::shared_ptr<ControlClone> Row(size_t list, uint16_t index) {
    auto clone = std::make_shared<ControlClone>();
    clone->record = references_.reference(0);
    clone->record.condition = nullptr;
    clone->kind = references_.list(list).kind;
    clone->flags = references_.list(list).flags;
    clone->index = index;
    clone->list = &references_.list(list);
    return clone;
  }
  // Enter on a reference's row.
  static void Commit(const engine::ControlRecord& control, std::shared_ptr<const ControlClone> clone = nullptr) {
    ItemDescriptor cell{ItemKind::kEngine, item_code::kRow};
    cell.control = clone ? &clone->record : &control;
    cell.clone = std::move(clone);
    OnWidgetAction(cell.action_id(), WidgetActionCode::kCommit, nullptr);
  }

  test::TestFirmware firmware_;
  test::SpecialReferences references_{{{kOverrideGuid, u"", flag::kBuiltIn, kind::kBootOverride},
                                       {kGroupGuid, u"", flag::kBuiltIn, kind::kLegacyGroup},
                                       {kToolGuid, u"\\missing.efi|\\two.efi", flag::kLaunchPaths, 0},
                                       {kActionGuid, u"", flag::kBuiltIn, kind::kActionTable}},
                                      {{kOverride, 0}, {kTool, 0}, {kActions, kUpdaterAction}}};
  std::vector<std::u16string> started_;
};

TEST_F(SpecialReferenceRows, ABootOverrideRowBootsItsEntryUnlessTheFlowKeepsTheMachineInSetup) {
  AddBootOptions();
  Commit(references_.reference(0), Row(kOverride, 1));
  EXPECT_EQ(started_, (std::vector<std::u16string>{u"\\two.efi"}));
  post::GetPostFlow().setup_only_flow = true;
  Commit(references_.reference(0), Row(kOverride, 0));
  EXPECT_EQ(started_.size(), 1u);
}

TEST_F(SpecialReferenceRows, APendingResetStartsNothing) {
  AddBootOptions();
  // A change that needs a reset (the setup's own request, or the engine's after defaults were loaded): neither a
  // boot override nor a path list starts; the user is asked to save and reset instead.
  for (const bool engine_flag : {false, true}) {
    SCOPED_TRACE(engine_flag ? "engine's reset" : "setup's reset");
    (engine_flag ? engine::ResetNeeded : GetFrontEnd().reset_requested) = true;
    Commit(references_.reference(0), Row(kOverride, 1));
    Commit(references_.reference(1));
    EXPECT_TRUE(started_.empty());
    engine::ResetNeeded = GetFrontEnd().reset_requested = false;
  }
  // Without one, the same row boots.
  Commit(references_.reference(0), Row(kOverride, 1));
  EXPECT_EQ(started_, (std::vector<std::u16string>{u"\\two.efi"}));
}

TEST_F(SpecialReferenceRows, AReferenceWithAPathListLaunchesTheFirstFileThatStarts) {
  AddBootOptions();
  Commit(references_.reference(1));
  EXPECT_EQ(started_, (std::vector<std::u16string>{u"\\two.efi"}));
}

TEST_F(SpecialReferenceRows, ALegacyGroupRowSelectsItsOptionBeforeItsPageOpens) {
  post::GetBootOptionTables().SetForTest({Option(1, {0x7F, 0xFF, 4, 0}), Legacy(5), Legacy(6)}, {});
  Commit(references_.reference(0), Row(kGroups, 1));
  EXPECT_EQ(post::SelectedLegacyOption(), std::optional<uint16_t>(6));
}

TEST_F(SpecialReferenceRows, TheUpdaterEntryOpensTheUpdaterInBothSetups) {
  // The graphical setup's own reference.
  Commit(references_.reference(2));
  EXPECT_EQ(UpdaterOpened, 1);
  // A text-mode setup's submenu, through the boot manager's special control.
  ASSERT_NE(engine::GetTextAppSeams().special_control, nullptr);
  EXPECT_TRUE(engine::GetTextAppSeams().special_control(references_.reference(2)));
  EXPECT_EQ(UpdaterOpened, 2);
  EXPECT_FALSE(RunSetupAction(8)) << "no row has the code";
  EXPECT_EQ(UpdaterOpened, 2);
}

}  // namespace
}  // namespace kova::gui
