#include "post/boot/special_control.h"

#include <gtest/gtest.h>

#include "engine/expr/record_conditions.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/flow/post_state.h"
#include "tests/engine/ifr_builder.h"
#include "tests/engine/setup_blob.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

using test::ifr::Cat;
using test::ifr::End;
using test::ifr::EqIdVal;
using test::ifr::Scoped;

// The setup data's special variables, by what their references do.
constexpr efi::Guid kActionGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kGroupGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr efi::Guid kPathsGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr uint16_t kActionQuestion = 1, kGroupQuestion = 2, kPathsQuestion = 3;
constexpr uint8_t kRef = 0x0F;
constexpr uint8_t kSuppressIf = 0x0A;

std::vector<uint64_t> RunActions;
bool RunAction(uint64_t code) {
  RunActions.push_back(code);
  return true;
}

// The forms: one reference for each case, under a condition that compares a question of a special variable with
// the entry the reference stands for.
Bytes Form;
std::vector<size_t> ReferenceAt;

BootOptionRecord Legacy(uint16_t number, size_t members) {
  BootOptionRecord r;
  r.number = number;
  r.attributes = BootOptionRecord::kActive;
  r.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  r.members.assign(members, 1);
  return r;
}

class SpecialControls : public ::testing::Test {
 protected:
  struct Case {
    uint16_t compared;
    uint16_t entry;
  };
  void SetUp() override {
    const Case cases[] = {{kActionQuestion, 9},
                          {kActionQuestion, kNoSpecialEntry},
                          {kGroupQuestion, 1},
                          {kGroupQuestion, 7},
                          {kPathsQuestion, 0}};
    Form.clear();
    ReferenceAt.clear();
    for (size_t i = 0; i < std::size(cases); ++i) {
      const size_t condition = Form.size();
      AppendBytes(Form, ByteView(Cat({Scoped(kSuppressIf), EqIdVal(cases[i].compared, cases[i].entry)})));
      ReferenceAt.push_back(Form.size() - condition);
      AppendBytes(Form, ByteView(Cat({test::ifr::Question(kRef, static_cast<uint16_t>(20 + i)), End()})));
      condition_at_.push_back(condition);
    }
    test::SetupBlob blob;
    blob.conditions = {{kActionGuid, u"", special_flag::kBuiltIn, special_kind::kActionTable},
                       {kGroupGuid, u"", special_flag::kBuiltIn, special_kind::kLegacyGroup},
                       {kPathsGuid, u"\\first.efi|\\second.efi", special_flag::kLaunchPaths, 0}};
    auto tables = engine::EngineTables::Parse(blob.Build());
    ASSERT_TRUE(tables.ok());
    auto merged = std::make_unique<engine::TableSet>();
    merged->variables.resize(4);
    merged->variables[1].vendor_guid = kActionGuid;
    merged->variables[2].vendor_guid = kGroupGuid;
    merged->variables[3].vendor_guid = kPathsGuid;
    const auto control = [](uint16_t id, uint32_t variable) {
      engine::ControlRecord record;
      record.hii_handle = 1;
      record.question_id = id;
      record.variable_index = variable;
      return record;
    };
    merged->controls = {control(kActionQuestion, 1), control(kGroupQuestion, 2), control(kPathsQuestion, 3)};
    for (size_t i = 0; i < condition_at_.size(); ++i) {
      engine::ControlRecord reference = control(static_cast<uint16_t>(20 + i), 0);
      reference.control_type = 1;
      reference.condition = Form.data() + condition_at_[i];
      reference.question = reference.condition + ReferenceAt[i];
      merged->controls.push_back(reference);
    }
    merged->pages.resize(1);
    merged->pages[0].hii_handle = 1;
    for (uint32_t i = 0; i < merged->controls.size(); ++i) merged->pages[0].controls.push_back(i);
    (*tables)->InstallMergedTables(std::move(merged));
    engine::SetEngineTables(std::move(*tables));
    engine::RecordConditionSeams seams = saved_conditions_;
    seams.opcodes_of = [](const engine::ControlRecord& c) -> std::optional<engine::RecordOpcodes> {
      return engine::RecordOpcodes{Form, c.question, c.condition};
    };
    engine::SetRecordConditionSeams(seams);
    SetSpecialControlSeams({.run_action = RunAction});
    RunActions.clear();
  }
  void TearDown() override {
    SetSpecialControlSeams({});
    engine::SetRecordConditionSeams(saved_conditions_);
    engine::SetEngineTables(nullptr);
    GetBootOptionTables().SetForTest({}, {});
    ReselectLegacyGroup(std::nullopt);
    GetPostFlow().setup_only_flow = false;
  }
  const engine::ControlRecord& Reference(size_t i) const {
    return engine::GetEngineTables()->merged_tables()->controls[3 + i];
  }

  test::TestFirmware firmware_;
  std::vector<size_t> condition_at_;
  const engine::RecordConditionSeams saved_conditions_ = engine::GetRecordConditionSeams();
};

TEST_F(SpecialControls, AnActionEntryRunsItsRowOfTheActionTableAndNoEntryRunsNothing) {
  EXPECT_TRUE(HandleSpecialControl(Reference(0)));
  EXPECT_EQ(RunActions, (std::vector<uint64_t>{9}));
  EXPECT_FALSE(HandleSpecialControl(Reference(1)));
  EXPECT_EQ(RunActions.size(), 1u);
}

TEST_F(SpecialControls, AGroupEntrySelectsItsLegacyOptionAndAMissingGroupChangesNothing) {
  BootOptionRecord uefi;
  uefi.number = 1;
  GetBootOptionTables().SetForTest({uefi, Legacy(5, 2), Legacy(6, 3)}, {});
  EXPECT_FALSE(HandleSpecialControl(Reference(2)));
  EXPECT_EQ(SelectedLegacyOption(), std::optional<uint16_t>(6)) << "the second legacy option, by its number";
  EXPECT_FALSE(HandleSpecialControl(Reference(3)));
  EXPECT_EQ(SelectedLegacyOption(), std::optional<uint16_t>(6));

  // The graphical setup selects through the same walk, and launches and actions are its own.
  ReselectLegacyGroup(std::nullopt);
  EXPECT_TRUE(RunSpecialSelection(Reference(2)));
  EXPECT_EQ(SelectedLegacyOption(), std::optional<uint16_t>(6));
  EXPECT_FALSE(RunSpecialSelection(Reference(0)));
  EXPECT_FALSE(RunSpecialSelection(Reference(4)));
  EXPECT_TRUE(RunActions.empty());
}

TEST_F(SpecialControls, APathListIsTriedInOrderUntilOneStartsUnlessTheFlowKeepsTheMachineInSetup) {
  test::Volume& volume = firmware_.volumes().Add(u"stick", true);
  volume.WriteFile(u"\\second.efi", Bytes{1, 2, 3});
  int started = 0;
  firmware_.images().Register(volume.FilePath(u"\\second.efi"), {[&](efi::Handle, efi::SystemTable*) {
                                ++started;
                                return Status::kSuccess;
                              }});
  GetPostFlow().setup_only_flow = true;
  EXPECT_TRUE(HandleSpecialControl(Reference(4)));
  EXPECT_EQ(started, 0);
  GetPostFlow().setup_only_flow = false;
  EXPECT_TRUE(HandleSpecialControl(Reference(4)));
  EXPECT_EQ(started, 1);
}

}  // namespace
}  // namespace kova::post
