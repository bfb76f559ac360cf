/*
 * Compares the hook table the driver installs for this board with a hand-written copy of what each
 * row must hold. The tests hand the table to the engine through SetHookTable and then read rows
 * back by id through FindHookHandlers, so the lookup is exercised along with the data. The
 * installed table is state shared by the whole test program, so each test installs it before its
 * first lookup and does not depend on another having run. Position within a row counts as much as
 * content, because it is the call order.
 */
#include "driver/hook_table.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/settings/passwords.h"
#include "engine/startup/boot_screen.h"
#include "post/boot/drive_names.h"
#include "post/dialogs/engine_handlers.h"
#include "post/dialogs/setup_state.h"
#include "post/dialogs/ui_service.h"
#include "post/flow/post_hooks.h"
#include "post/policy/large_screen_logo.h"
#include "post/policy/platform_hooks.h"
#include "post/policy/secure_boot.h"
#include "post/security/disk_security.h"
#include "post/security/sata_settings.h"

namespace kova::test {
namespace {

using namespace kova::driver;

using engine::HookId;

TEST(BoardHookTable, HoldsEveryHookWithTheRightSignatures) {
  EXPECT_TRUE(engine::IsCompleteHookTable(BoardHookTable()));
  engine::SetHookTable(BoardHookTable());
  // A row may exist and hold no routines. The lookup then returns a value that contains an empty
  // list, which is a different answer from the one for an id without a row.
  const auto unused27 = engine::FindHookHandlers(HookId::kUnused27);
  ASSERT_TRUE(unused27.has_value());
  EXPECT_TRUE(unused27->empty());
  // Neither number is the id of a row, so the lookup must return no value at all instead of an
  // empty list.
  EXPECT_FALSE(engine::FindHookHandlers(static_cast<HookId>(0xFFFF0028)).has_value());
  EXPECT_FALSE(engine::FindHookHandlers(static_cast<HookId>(0xFFFF0000)).has_value());
}

// Every row holds the board's routines in call order. A routine whose status nobody reads sits in the row behind a
// wrapper (nothing to compare it with here): only its place is checked.
TEST(BoardHookTable, EachRowHoldsItsRoutinesInCallOrder) {
  using Routine = std::optional<engine::HookHandler>;
  // An empty optional marks a place that is counted but not compared. The kBeforeEfiBoot row, for
  // example, must hold five routines, of which only those at indexes 0 and 1 are checked by value.
  const Routine kWrapped = std::nullopt;
  // Do-nothing entries are compared like any other: kBeforeLegacyBoot must have this one at index
  // 0, ahead of the display mode routine at index 1.
  const engine::HookHandler nothing = engine::DoNothing;
  const struct {
    HookId id;
    std::vector<Routine> routines;
  } rows[] = {
      {HookId::kPostLogo,
       {post::DrawPostLogoAndPrompt, post::ResetRequestHook, post::DrawPostLogoLargeScreen, post::SignalConInReadyEvent,
        post::ShowLargeScreenLogo}},
      {HookId::kPostPasswordCheck, {post::CheckUserPasswordHook, post::RegisterDiskSecurityNotify}},
      {HookId::kBeforeBoot,
       {post::CheckSecondPasswordHook, post::ReloadSetupVariable, post::RenameHddBootOptions, kWrapped}},
      {HookId::kResumeNormalBoot, {nothing}},
      {HookId::kDriverInit, {post::InitTextModeAndOsIndications, post::InstallSetupStateProtocol}},
      {HookId::kPostFlowStart, {nothing}},
      {HookId::kKeyToAction, {post::MapKeyToAction}},
      {HookId::kPollPostKeys, {post::PollPostHotkeys, post::NotifyPlatformKeyPoll}},
      {HookId::kBeforeLegacyBoot, {nothing, engine::SelectDisplayModeFromEdid, post::ClearLegacyShadowRegion}},
      {HookId::kAfterLegacyBoot, {post::DeleteLastBootVariable, nothing, post::LegacyBootCurrentHook}},
      {HookId::kBeforeEfiBoot, {post::StopPostTimer, engine::SelectDisplayModeFromEdid, kWrapped, kWrapped, kWrapped}},
      {HookId::kAfterEfiBoot, {nothing, kWrapped}},
      {HookId::kChangesSaved, {nothing, post::IncrementUpdateCounter}},
      {HookId::kDefaultsLoaded, {nothing, post::CheckSecureBootKeyVariables, post::UpdateTpmSetupData}},
      {HookId::kPostWaitTick, {nothing}},
      {HookId::kUnused10, {engine::ReturnZero}},
      {HookId::kUnused11, {engine::ReturnZero}},
      {HookId::kUnused12, {engine::ReturnZero}},
      {HookId::kUnused13, {engine::ReturnZero}},
      {HookId::kEncodePassword, {engine::EncodePasswordDefault}},
      {HookId::kQueryColors, {post::GetDefaultColors}},
      {HookId::kInputRejected, {nothing}},
      {HookId::kUserDefaultsRestored, {nothing}},
      {HookId::kDefaultsReady, {nothing}},
      {HookId::kChangesDiscarded, {nothing, post::CheckSecureBootKeyVariables}},
      {HookId::kSetupValueChanged, {nothing}},
      {HookId::kBootMenu, {post::ShowPostBootMenu}},
      {HookId::kBootSelectedOption, {post::MarkBbsPopupCalled}},
      {HookId::kLoadDefaults, {post::RunLoadDefaults}},
      {HookId::kBeforeSetupReset,
       {post::CmosClearFlagHook, nothing, nothing, post::ReadAmdSetupOn870F00, nothing,
        post::DisableSataSettingsPreservation}},
      {HookId::kClickToAction, {post::MapClickToAction}},
      {HookId::kBeforeBootOption, {post::FlashUpdateBootModeReset, nothing}},
      {HookId::kPostScreenShown, {nothing}},
      {HookId::kSetupFormsReady,
       {post::FixupFormsForBootFlow, kWrapped, post::MarkCpuSetupVar800F00, post::MarkCpuSetupVar810F00,
        post::MarkCpuSetupVar870F00}},
      {HookId::kPostTextScreenShown, {nothing, post::SignalConInReadyEvent}},
      {HookId::kUnused24, {engine::DoNothingWithPair}},
      {HookId::kQuietLogoDismissed, {nothing}},
      {HookId::kSetupServicesStart, {nothing, nothing, post::ApplyCsmVgaPolicy, post::InstallUiServiceProtocol}},
      {HookId::kUnused27, {}},
  };
  // With equal counts, and each id listed above found below, a row added to the table fails here
  // until it is listed too.
  ASSERT_EQ(std::size(rows), BoardHookTable().size());
  engine::SetHookTable(BoardHookTable());
  for (const auto& row : rows) {
    const auto handlers = engine::FindHookHandlers(row.id);
    ASSERT_TRUE(handlers.has_value()) << std::hex << static_cast<uint32_t>(row.id);
    // The loop below indexes both lists by the same i, so a length mismatch has to end the test
    // first.
    ASSERT_EQ(handlers->size(), row.routines.size()) << std::hex << static_cast<uint32_t>(row.id);
    for (size_t i = 0; i < row.routines.size(); ++i) {
      if (!row.routines[i]) continue;
      // Handlers are variants, so equality needs the same signature alternative as well as the
      // same function.
      EXPECT_EQ((*handlers)[i], *row.routines[i]) << std::hex << static_cast<uint32_t>(row.id) << " " << i;
    }
  }
}

// The CSM policy is armed before the UI service that the board's pages use is installed.
TEST(BoardHookTable, TheSetupServicesStartWithTheCsmPolicyThenTheUiService) {
  engine::SetHookTable(BoardHookTable());
  const auto handlers = engine::FindHookHandlers(HookId::kSetupServicesStart);
  ASSERT_TRUE(handlers.has_value());
  // This also keeps the loop within the four entries of the expected array.
  ASSERT_EQ(handlers->size(), 4u);
  const engine::PlainRoutine expected[] = {engine::DoNothing, engine::DoNothing, post::ApplyCsmVgaPolicy,
                                           post::InstallUiServiceProtocol};
  for (size_t i = 0; i < handlers->size(); ++i) {
    // The pointer is null when the handler is held under another signature, so it is checked
    // before it is read.
    const auto* routine = std::get_if<engine::PlainRoutine>(&(*handlers)[i]);
    ASSERT_NE(routine, nullptr) << i;
    EXPECT_EQ(*routine, expected[i]) << i;
  }
}

}  // namespace
}  // namespace kova::test
