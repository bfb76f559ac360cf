#include "driver/hook_table.h"

#include "engine/settings/passwords.h"
#include "engine/startup/sata_settings.h"
#include "post/dialogs/engine_handlers.h"
#include "post/dialogs/ui_service.h"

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
constexpr HookHandler kAfterLegacyBoot[] = {post::DeleteLastBootVariable, DoNothing};
constexpr HookHandler kAfterEfiBoot[] = {DoNothing};
constexpr HookHandler kChangesSaved[] = {DoNothing};
constexpr HookHandler kDefaultsLoaded[] = {DoNothing};
constexpr HookHandler kChangesDiscarded[] = {DoNothing};
constexpr HookHandler kBeforeLegacyBoot[] = {DoNothing};
constexpr HookHandler kBeforeSetupReset[] = {DoNothing, DoNothing, DoNothing, engine::DisableSataSettingsPreservation};
constexpr HookHandler kBeforeBootOption[] = {DoNothing};
constexpr HookHandler kPostTextScreenShown[] = {DoNothing};
constexpr HookHandler kSetupServicesStart[] = {DoNothing, DoNothing, post::InstallUiServiceProtocol};
constexpr HookHandler kUnused24[] = {DoNothingWithPair};
constexpr HookHandler kDriverInit[] = {post::InstallSetupStateProtocol};
constexpr HookHandler kPostPasswordCheck[] = {post::CheckUserPasswordHook};
constexpr HookHandler kBootSelectedOption[] = {post::MarkBbsPopupCalled};
// Passwords are stored and compared only in their encoded form.
constexpr HookHandler kEncodePassword[] = {engine::EncodePasswordDefault};

constexpr engine::HookRow kRows[] = {
    {HookId::kPostLogo, {}},
    {HookId::kPostPasswordCheck, kPostPasswordCheck},
    {HookId::kBeforeBoot, {}},
    {HookId::kResumeNormalBoot, kNothing},
    {HookId::kDriverInit, kDriverInit},
    {HookId::kPostFlowStart, kNothing},
    {HookId::kKeyToAction, {}},
    {HookId::kPollPostKeys, {}},
    {HookId::kBeforeLegacyBoot, kBeforeLegacyBoot},
    {HookId::kAfterLegacyBoot, kAfterLegacyBoot},
    {HookId::kBeforeEfiBoot, {}},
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
    {HookId::kSetupFormsReady, {}},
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
