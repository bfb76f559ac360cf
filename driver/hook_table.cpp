#include "driver/hook_table.h"

#include "engine/settings/passwords.h"
#include "engine/startup/sata_settings.h"
#include "post/boot/drive_names.h"
#include "post/dialogs/engine_handlers.h"
#include "post/dialogs/ui_service.h"
#include "post/policy/platform_hooks.h"
#include "post/policy/secure_boot.h"
#include "post/security/disk_security.h"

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
constexpr HookHandler kPostPasswordCheck[] = {post::CheckUserPasswordHook, post::RegisterDiskSecurityNotify};
constexpr HookHandler kPostLogo[] = {post::ResetRequestHook, post::SignalConInReadyEvent, post::ShowLargeScreenLogo};
constexpr HookHandler kBeforeBoot[] = {post::ReloadSetupVariable, post::RenameHddBootOptions,
                                       +[] { (void)post::PlatformBeforeBootNotify(); }};
constexpr HookHandler kPollPostKeys[] = {post::NotifyPlatformKeyPoll};
constexpr HookHandler kBeforeEfiBoot[] = {+[] { (void)post::PrepareLegacyTables(); },
                                          +[] { (void)post::PlatformBeforeLaunchNotify(); },
                                          +[] { (void)post::FindRecoveryBootLoader(); }};
constexpr HookHandler kSetupFormsReady[] = {post::MarkCpuSetupVar800F00, post::MarkCpuSetupVar810F00,
                                            post::MarkCpuSetupVar870F00};
constexpr HookHandler kAfterLegacyBoot[] = {post::DeleteLastBootVariable, DoNothing, post::LegacyBootCurrentHook};
constexpr HookHandler kAfterEfiBoot[] = {DoNothing, +[] { (void)post::PlatformAfterLaunchNotify(); }};
constexpr HookHandler kChangesSaved[] = {DoNothing, post::IncrementUpdateCounter};
constexpr HookHandler kDefaultsLoaded[] = {DoNothing, post::CheckSecureBootKeyVariables, post::UpdateTpmSetupData};
constexpr HookHandler kChangesDiscarded[] = {DoNothing, post::CheckSecureBootKeyVariables};
constexpr HookHandler kBeforeLegacyBoot[] = {DoNothing, post::ClearLegacyShadowRegion};
constexpr HookHandler kBeforeSetupReset[] = {
    post::CmosClearFlagHook,    DoNothing, DoNothing,
    post::ReadAmdSetupOn870F00, DoNothing, engine::DisableSataSettingsPreservation};
constexpr HookHandler kBeforeBootOption[] = {DoNothing};
constexpr HookHandler kPostTextScreenShown[] = {DoNothing, post::SignalConInReadyEvent};
// The CSM policy (post::ApplyCsmVgaPolicy) rewrites bytes 442 and 447 to 451 of "Setup"; it takes its place in
// this list once the board's forms keep the user's CSM choice at 441 and no other setting in that range.
constexpr HookHandler kSetupServicesStart[] = {DoNothing, DoNothing, post::InstallUiServiceProtocol};
constexpr HookHandler kUnused24[] = {DoNothingWithPair};
constexpr HookHandler kDriverInit[] = {post::InstallSetupStateProtocol};
constexpr HookHandler kBootSelectedOption[] = {post::MarkBbsPopupCalled};
// Passwords are stored and compared only in their encoded form.
constexpr HookHandler kEncodePassword[] = {engine::EncodePasswordDefault};

constexpr engine::HookRow kRows[] = {
    {HookId::kPostLogo, kPostLogo},
    {HookId::kPostPasswordCheck, kPostPasswordCheck},
    {HookId::kBeforeBoot, kBeforeBoot},
    {HookId::kResumeNormalBoot, kNothing},
    {HookId::kDriverInit, kDriverInit},
    {HookId::kPostFlowStart, kNothing},
    {HookId::kKeyToAction, {}},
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
    {HookId::kQueryColors, {}},
    {HookId::kInputRejected, kNothing},
    {HookId::kUserDefaultsRestored, kNothing},
    {HookId::kDefaultsReady, kNothing},
    {HookId::kChangesDiscarded, kChangesDiscarded},
    {HookId::kSetupValueChanged, kNothing},
    {HookId::kBootMenu, {}},
    {HookId::kBootSelectedOption, kBootSelectedOption},
    {HookId::kLoadDefaults, {}},
    {HookId::kBeforeSetupReset, kBeforeSetupReset},
    {HookId::kClickToAction, {}},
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
