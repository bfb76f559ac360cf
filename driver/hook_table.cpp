#include "driver/hook_table.h"

#include "engine/settings/passwords.h"
#include "engine/startup/boot_screen.h"
#include "engine/text/date_time_controls.h"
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

namespace kova::driver {
namespace {

using engine::DoNothing;
using engine::DoNothingWithPair;
using engine::HookHandler;
using engine::HookId;
using engine::ReturnZero;

// Each list names the routines in call order. "Nothing" keeps a position where the board runs nothing.
constexpr HookHandler kNothing[] = {DoNothing};
constexpr HookHandler kZero[] = {ReturnZero};
constexpr HookHandler kAfterLegacyBoot[] = {post::DeleteLastBootVariable, DoNothing, post::LegacyBootCurrentHook};
constexpr HookHandler kAfterEfiBoot[] = {DoNothing, +[] { (void)post::PlatformAfterLaunchNotify(); }};
constexpr HookHandler kChangesSaved[] = {DoNothing, post::IncrementUpdateCounter};
constexpr HookHandler kDefaultsLoaded[] = {DoNothing, post::CheckSecureBootKeyVariables, post::UpdateTpmSetupData};
constexpr HookHandler kChangesDiscarded[] = {DoNothing, post::CheckSecureBootKeyVariables};
constexpr HookHandler kBeforeLegacyBoot[] = {DoNothing, engine::SelectDisplayModeFromEdid,
                                             post::ClearLegacyShadowRegion};
constexpr HookHandler kBeforeSetupReset[] = {
    post::CmosClearFlagHook,    DoNothing, DoNothing,
    post::ReadAmdSetupOn870F00, DoNothing, post::DisableSataSettingsPreservation};
constexpr HookHandler kBeforeBootOption[] = {post::FlashUpdateBootModeReset, DoNothing};
constexpr HookHandler kPostTextScreenShown[] = {DoNothing, post::SignalConInReadyEvent};
// The CSM policy watches for the save, which then writes the CSM state (byte 442 of "Setup") that the user's choice
// at 441 gives, and the option-ROM policy with it.
constexpr HookHandler kSetupServicesStart[] = {DoNothing, DoNothing, post::ApplyCsmVgaPolicy,
                                               post::InstallUiServiceProtocol};
constexpr HookHandler kUnused24[] = {DoNothingWithPair};
constexpr HookHandler kPostLogo[] = {post::DrawPostLogoAndPrompt, post::ResetRequestHook, post::DrawPostLogoLargeScreen,
                                     post::SignalConInReadyEvent, post::ShowLargeScreenLogo};
// The policy's gate asks for the power-on password through the POST flow's check.
constexpr HookHandler kPostPasswordCheck[] = {post::CheckUserPasswordHook, post::RegisterDiskSecurityNotify};
constexpr HookHandler kBeforeBoot[] = {post::CheckSecondPasswordHook, post::ReloadSetupVariable,
                                       post::RenameHddBootOptions, +[] { (void)post::PlatformBeforeBootNotify(); }};
constexpr HookHandler kDriverInit[] = {post::InitTextModeAndOsIndications, post::InstallSetupStateProtocol};
constexpr HookHandler kKeyToAction[] = {post::MapKeyToAction};
constexpr HookHandler kPollPostKeys[] = {post::PollPostHotkeys, post::NotifyPlatformKeyPoll};
constexpr HookHandler kBeforeEfiBoot[] = {
    post::StopPostTimer, engine::SelectDisplayModeFromEdid, +[] { (void)post::PrepareLegacyTables(); },
    +[] { (void)post::PlatformBeforeLaunchNotify(); }, +[] { (void)post::FindRecoveryBootLoader(); }};
constexpr HookHandler kQueryColors[] = {post::GetDefaultColors};
constexpr HookHandler kBootMenu[] = {post::ShowPostBootMenu};
constexpr HookHandler kBootSelectedOption[] = {post::MarkBbsPopupCalled};
constexpr HookHandler kLoadDefaults[] = {post::RunLoadDefaults};
constexpr HookHandler kClickToAction[] = {post::MapClickToAction};
constexpr HookHandler kSetupFormsReady[] = {
    post::FixupFormsForBootFlow, +[] { (void)engine::InstallDateTimeHandlers(); }, post::MarkCpuSetupVar800F00,
    post::MarkCpuSetupVar810F00, post::MarkCpuSetupVar870F00};
// Passwords are stored and compared only in their encoded form.
constexpr HookHandler kEncodePassword[] = {engine::EncodePasswordDefault};

constexpr engine::HookRow kRows[] = {
    {HookId::kPostLogo, kPostLogo},
    {HookId::kPostPasswordCheck, kPostPasswordCheck},
    {HookId::kBeforeBoot, kBeforeBoot},
    {HookId::kResumeNormalBoot, kNothing},
    {HookId::kDriverInit, kDriverInit},
    {HookId::kPostFlowStart, kNothing},
    {HookId::kKeyToAction, kKeyToAction},
    {HookId::kPollPostKeys, kPollPostKeys},
    {HookId::kBeforeLegacyBoot, kBeforeLegacyBoot},
    {HookId::kAfterLegacyBoot, kAfterLegacyBoot},
    {HookId::kBeforeEfiBoot, kBeforeEfiBoot},
    {HookId::kAfterEfiBoot, kAfterEfiBoot},
    {HookId::kChangesSaved, kChangesSaved},
    {HookId::kDefaultsLoaded, kDefaultsLoaded},
    {HookId::kPostWaitTick, kNothing},
    {HookId::kUnused10, kZero},
    {HookId::kUnused11, kZero},
    {HookId::kUnused12, kZero},
    {HookId::kUnused13, kZero},
    {HookId::kEncodePassword, kEncodePassword},
    {HookId::kQueryColors, kQueryColors},
    {HookId::kInputRejected, kNothing},
    {HookId::kUserDefaultsRestored, kNothing},
    {HookId::kDefaultsReady, kNothing},
    {HookId::kChangesDiscarded, kChangesDiscarded},
    {HookId::kSetupValueChanged, kNothing},
    {HookId::kBootMenu, kBootMenu},
    {HookId::kBootSelectedOption, kBootSelectedOption},
    {HookId::kLoadDefaults, kLoadDefaults},
    {HookId::kBeforeSetupReset, kBeforeSetupReset},
    {HookId::kClickToAction, kClickToAction},
    {HookId::kBeforeBootOption, kBeforeBootOption},
    {HookId::kPostScreenShown, kNothing},
    {HookId::kSetupFormsReady, kSetupFormsReady},
    {HookId::kPostTextScreenShown, kPostTextScreenShown},
    {HookId::kUnused24, kUnused24},
    {HookId::kQuietLogoDismissed, kNothing},
    {HookId::kSetupServicesStart, kSetupServicesStart},
    {HookId::kUnused27, {}},
};
static_assert(engine::IsCompleteHookTable(kRows));

}  // namespace

std::span<const engine::HookRow> BoardHookTable() { return kRows; }

}  // namespace kova::driver
