#include "post/boot/special_control.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/settings/save_discard.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/flow/post_state.h"
#include "tests/firmware/test_firmware.h"
#include "tests/post/special_references.h"

namespace kova::post {
namespace {

// The setup data's special variables, by what their references do.
constexpr efi::Guid kActionGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kGroupGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 2}};
constexpr efi::Guid kPathsGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 3}};
constexpr efi::Guid kShellGuid = {0x5BEC1A11, 1, 0, {0, 0, 0, 0, 0, 0, 0, 4}};
enum List : size_t { kActions, kGroups, kPaths, kShell };

std::vector<uint64_t> RunActions;
bool RunAction(uint64_t code) {
  RunActions.push_back(code);
  return true;
}

BootOptionRecord Legacy(uint16_t number, size_t members) {
  BootOptionRecord r;
  r.number = number;
  r.attributes = BootOptionRecord::kActive;
  r.device_path = {0x05, 0x01, 8, 0, 2, 0, 0, 0, 0x7F, 0xFF, 4, 0};
  r.members.assign(members, 1);
  return r;
}

// A screen that records what the special control asked of it.
struct RecordingScreen final : LaunchScreen {
  void Take() override { events.push_back("take"); }
  void GiveBack(LaunchFailure failure) override {
    constexpr const char* kNames[] = {"back", "refused", "not found", "failed"};
    events.push_back(kNames[static_cast<size_t>(failure)]);
  }
  void SavedForReset() override { events.push_back("reset"); }
  std::vector<std::string> events;
};

class SpecialControls : public ::testing::Test {
 protected:
  void SetUp() override {
    SetSpecialControlSeams({.run_action = RunAction});
    RunActions.clear();
  }
  void TearDown() override {
    SetSpecialControlSeams({});
    GetBootOptionTables().SetForTest({}, {});
    ReselectLegacyGroup(std::nullopt);
    GetPostFlow().setup_only_flow = false;
  }
  const engine::ControlRecord& Reference(size_t i) const { return references_.reference(i); }

  test::TestFirmware firmware_;
  test::SpecialReferences references_{
      {{kActionGuid, u"", special_flag::kBuiltIn, special_kind::kActionTable},
       {kGroupGuid, u"", special_flag::kBuiltIn, special_kind::kLegacyGroup},
       {kPathsGuid, u"\\first.efi|\\second.efi", special_flag::kLaunchPaths, 0},
       {kShellGuid, u"\\shell.efi", special_flag::kLaunchFile | special_flag::kLaunchPaths, 0}},
      {{kActions, 9}, {kActions, kNoSpecialEntry}, {kGroups, 1}, {kGroups, 7}, {kPaths, 0}, {kShell, 0}}};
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

  // A row of the list names its entry itself, and selects through the same walk.
  ReselectLegacyGroup(std::nullopt);
  RecordingScreen screen;
  EXPECT_FALSE(RunSpecialReference(Reference(2), {&references_.list(kGroups), 0}, screen));
  EXPECT_EQ(SelectedLegacyOption(), std::optional<uint16_t>(5));
  EXPECT_TRUE(screen.events.empty()) << "a selection launches nothing";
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

TEST_F(SpecialControls, TheScreenIsTakenAroundTheLaunchesAndAFileThatIsMissingLeadsToThePaths) {
  test::Volume& volume = firmware_.volumes().Add(u"stick", true);
  volume.WriteFile(u"\\shell.efi", Bytes{4, 5, 6});
  int started = 0;
  Status result = Status::kSuccess;
  firmware_.images().Register(volume.FilePath(u"\\shell.efi"), {[&](efi::Handle, efi::SystemTable*) {
                                ++started;
                                return result;
                              }});
  const SpecialReference shell{&references_.list(kShell), 0};
  // No firmware volume holds the file that the GUID names: the path list follows, and the shell starts.
  RecordingScreen screen;
  EXPECT_TRUE(RunSpecialReference(Reference(5), shell, screen));
  EXPECT_EQ(started, 1);
  EXPECT_EQ(screen.events, (std::vector<std::string>{"take", "back"}));

  // An image that fails counts as nothing started.
  result = Status::kLoadError;
  screen.events.clear();
  EXPECT_TRUE(RunSpecialReference(Reference(5), shell, screen));
  EXPECT_EQ(started, 2);
  EXPECT_EQ(screen.events, (std::vector<std::string>{"take", "failed"}));

  // A pending reset launches nothing, and without a cache to save there is no reset either.
  engine::ResetNeeded = true;
  screen.events.clear();
  EXPECT_TRUE(RunSpecialReference(Reference(5), shell, screen));
  engine::ResetNeeded = false;
  EXPECT_EQ(started, 2);
  EXPECT_TRUE(screen.events.empty());
}

// The user is told why nothing started: a shell found nowhere is not a Secure Boot refusal, and a refusal of any
// launch is told even when a later one found nothing.
TEST_F(SpecialControls, ALaunchThatStartedNothingSaysWhy) {
  const SpecialReference shell{&references_.list(kShell), 0};
  const auto told = [&] {
    RecordingScreen screen;
    EXPECT_TRUE(RunSpecialReference(Reference(5), shell, screen));
    return screen.events;
  };
  // Neither the firmware file nor a volume with the path.
  EXPECT_EQ(told(), (std::vector<std::string>{"take", "not found"}));

  test::Volume& volume = firmware_.volumes().Add(u"stick", true);
  const struct {
    Status load;
    const char* told;
  } cases[] = {
      {Status::kSecurityViolation, "refused"}, {Status::kAccessDenied, "refused"}, {Status::kLoadError, "failed"}};
  uint8_t contents = 0;
  for (const auto& c : cases) {
    // Each case's file has contents of its own, which the firmware refuses with the case's status.
    const Bytes file{++contents};
    volume.WriteFile(u"\\shell.efi", file);
    firmware_.images().FailLoad(file, c.load);
    EXPECT_EQ(told(), (std::vector<std::string>{"take", c.told})) << c.told;
  }
}

TEST_F(SpecialControls, OnlyBootsFilesAndPathListsLaunchImages) {
  const struct {
    List list;
    uint16_t entry;
    bool launches;
  } cases[] = {{kShell, 0, true},
               {kPaths, 0, true},
               {kActions, 9, false},
               {kGroups, 1, false},
               {kShell, kNoSpecialEntry, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(LaunchesImage({&references_.list(c.list), c.entry}), c.launches) << c.list << " " << c.entry;
  }
}

}  // namespace
}  // namespace kova::post
