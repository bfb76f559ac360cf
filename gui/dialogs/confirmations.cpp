#include "gui/dialogs/confirmations.h"

#include "engine/settings/save_discard.h"
#include "engine/settings/user_defaults.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/page_return.h"
#include "gui/dialogs/password_page.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/language_popup.h"
#include "gui/pages/last_modified.h"
#include "gui/pages/ov_mode.h"
#include "gui/session/graphical_setup.h"
#include "gui/session/updater_entry.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {
namespace {

struct ConfirmationState {
  bool saved_during_setup = false;
};
ConfirmationState& State() {
  static ConfirmationState state;
  return state;
}

void Call(const std::function<void()>& hook) {
  if (hook) hook();
}

bool AdvancedModeShown() {
  const ItemNode* shown = GetFrontEnd().shown_page;
  return shown != nullptr && shown == AdvancedFrameRoot();
}

bool OvModeShown() {
  const ItemNode* shown = GetFrontEnd().shown_page;
  return shown != nullptr && shown == OvModeRoot();
}

// The pages' parts of a save without the summary: the front page's layout, then Ov Mode's.
void SavePagesParts() {
  Call(GetConfirmationHooks().save_front_layout);
  Call(GetConfirmationHooks().save_ov_mode);
}

// The save of Save & Exit and Save & reset without the summary: the pages' own parts, then every variable. False
// when the forms refused it or a setting did not reach its store: setup then stays open, with the edits.
bool SaveForExit() {
  if (SaveRefusedByForms()) return false;
  SavePagesParts();
  return engine::SaveAllSettings();
}

void Discard() {
  FrontEndState& front = GetFrontEnd();
  front.reset_requested = front.reset_requested && State().saved_during_setup;
  engine::DiscardAllChanges(false);
  RefreshMainPages();
}

// Leaves Advanced Mode for the front page; without one, setup ends.
void ShowFrontPageOrStop() {
  ItemNode* front = GetConfirmationHooks().front_page ? GetConfirmationHooks().front_page() : nullptr;
  if (front == nullptr) {
    StopSetup();
    return;
  }
  GetFrontEnd().setup_page = front;
  GetFrontEnd().focused_descriptor = front->descriptor.get();
  ShowPageNode(front, front->descriptor.get());
}

void WriteEditedBootOrder() {
  const auto& take = GetConfirmationHooks().take_edited_boot_order;
  std::optional<Bytes> order = take ? take() : std::nullopt;
  if (!order) return;
  (void)WriteVariable(u"BootOrder", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, *order);
  // The cache must hold the new order too, or the next save writes the old one back.
  (void)engine::CacheRefreshEntry(engine::variable_index::kBootOrder);
}

}  // namespace

ConfirmationHooks& GetConfirmationHooks() {
  static ConfirmationHooks hooks;
  return hooks;
}

// The no-submit checks of the forms refuse a save with their message; the user stays in setup with the edits.
bool SaveRefusedByForms() {
  const engine::StoreSeams& seams = engine::GetStoreSeams();
  return seams.save_refused != nullptr && seams.save_refused();
}

void ResetConfirmationState() { State() = ConfirmationState{}; }

void ShowConfirmation(const MessageBoxText& text, DialogCode code) {
  ItemNode* box = MessageBoxRoot();
  if (box == nullptr) return;
  RememberFocusForReturn();
  SetMessageBoxContent(*box, text, code);
  ShowPageNode(box, nullptr);
}

void ShowSaveExitConfirm() { ShowConfirmation(message_text::kSaveAndExit, DialogCode::kSaveAndExit); }
void ShowExitNoSaveConfirm() { ShowConfirmation(message_text::kExit, DialogCode::kExitWithoutSaving); }
void ShowSaveValuesConfirm() { ShowConfirmation(message_text::kSaveValues, DialogCode::kSaveValues); }
void ShowLoadPreviousConfirm() { ShowConfirmation(message_text::kLoadPrevious, DialogCode::kLoadPrevious); }
void ShowLoadDefaultsConfirm() { ShowConfirmation(message_text::kLoadOptimized, DialogCode::kLoadDefaults); }
void ShowSaveUserDefaultsConfirm() { ShowConfirmation(message_text::kUserDefaults, DialogCode::kSaveUserDefaults); }
void ShowRestoreUserDefaultsConfirm() {
  ShowConfirmation(message_text::kRestoreUser, DialogCode::kRestoreUserDefaults);
}
void ShowSaveAndResetConfirm() { ShowConfirmation(message_text::kSaveAndReset, DialogCode::kSaveAndReset); }
void ShowResetNoSaveConfirm() { ShowConfirmation(message_text::kReset, DialogCode::kResetWithoutSaving); }
void ShowBootOrderExitConfirm() { ShowConfirmation(message_text::kSaveAndExit, DialogCode::kBootOrderExit); }
void ShowLeaveSetupConfirm() { ShowConfirmation(message_text::kExit, DialogCode::kLeaveSetup); }
void ShowBbsMenuExitConfirm() { ShowConfirmation(message_text::kSaveAndExit, DialogCode::kBbsMenuExit); }
void ShowGeneralHelp() { ShowConfirmation(message_text::kGeneralHelp, DialogCode::kNotice); }
void ShowSecureBootWarning() { ShowConfirmation(message_text::kSecureBoot, DialogCode::kNotice); }

namespace {
struct ActionTableRow {
  uint64_t code;
  void (*handler)();
};
void OpenUpdaterAction() { (void)OpenUpdater(); }
// Code 0x27 opens the firmware updater, which its own page connects.
constexpr ActionTableRow kActionTable[] = {
    {0x27, OpenUpdaterAction},        {1, ShowSaveExitConfirm},
    {2, ShowExitNoSaveConfirm},       {9, ShowSaveSummary},
    {10, ShowResetNoSaveConfirm},     {3, ShowSaveValuesConfirm},
    {4, ShowLoadPreviousConfirm},     {5, ShowLoadDefaultsConfirm},
    {6, ShowSaveUserDefaultsConfirm}, {7, ShowRestoreUserDefaultsConfirm},
};
}  // namespace

bool RunSetupAction(uint64_t code) {
  for (const ActionTableRow& row : kActionTable) {
    if (row.code != code) continue;
    row.handler();
    return true;
  }
  return false;
}

void OnConfirmResult(DialogCode code) {
  FrontEndState& front = GetFrontEnd();
  switch (code) {
    case DialogCode::kSaveAndExit:
    case DialogCode::kSaveAndReset:
      if (!SaveForExit()) {
        ReturnToSetupPage();
        return;
      }
      if (code == DialogCode::kSaveAndReset) front.reset_requested = true;
      ReleaseSharedBox();
      StopSetup();
      return;
    case DialogCode::kExitWithoutSaving:
      Discard();
      State().saved_during_setup = false;
      ReleaseSharedBox();
      StopSetup();
      return;
    case DialogCode::kSaveValues:
      if (!SaveRefusedByForms()) {
        SavePagesParts();
        if (engine::SaveAllSettings()) {
          engine::SavedInSession = true;
          State().saved_during_setup = true;
          KeepLanguageRecord();
        }
      }
      ReturnToSetupPage();
      return;
    case DialogCode::kLoadPrevious:
      engine::DiscardAllChanges(false);
      RestoreStartLanguage();
      RefreshMainPages();
      ReturnToTab();
      return;
    case DialogCode::kLoadDefaults:
      engine::LoadDefaults(engine::DefaultsKind::kStandard);
      SnapshotOcSettings();
      if (front.setup_page != nullptr && front.setup_page == OvModeRoot()) SyncOcSettingsFromSetup();
      Call(GetConfirmationHooks().defaults_loaded);
      RefreshMainPages();
      ReturnToTab();
      return;
    case DialogCode::kSaveUserDefaults:
      engine::SaveUserDefaults();
      KeepLanguageRecord();
      ReturnToSetupPage();
      return;
    case DialogCode::kRestoreUserDefaults:
      engine::RestoreUserDefaults();
      RefreshMainPages();
      ReturnToTab();
      return;
    case DialogCode::kResetWithoutSaving:
      front.reset_requested = true;
      State().saved_during_setup = false;
      ReleaseSharedBox();
      StopSetup();
      return;
    case DialogCode::kBootOrderExit:
      WriteEditedBootOrder();
      ReleaseSharedBox();
      ShowFrontPageOrStop();
      return;
    case DialogCode::kLeaveSetup:
      Discard();
      EndSetupSession();
      State().saved_during_setup = false;
      ReleaseSharedBox();
      ShowFrontPageOrStop();
      return;
    case DialogCode::kClearPassword:
      ClearPasswordOfPage();
      ReturnToSetupPage();
      return;
    case DialogCode::kRetryPassword:
      ReleaseSharedBox();
      ReopenPasswordPage();
      return;
    case DialogCode::kBbsMenuExit:
      ReleaseSharedBox();
      ShowFrontPageOrStop();
      return;
    default:
      ReturnToSetupPage();
      return;
  }
}

void OnConfirmCancel(DialogCode code) {
  const ConfirmationHooks& hooks = GetConfirmationHooks();
  switch (code) {
    case DialogCode::kBootOrderExit:
      // The edited order is dropped: the Boot page reads the stored one each time it opens.
      ReleaseSharedBox();
      ShowFrontPageOrStop();
      return;
    case DialogCode::kBbsMenuExit:
      ReleaseSharedBox();
      if (hooks.show_bbs_page) {
        hooks.show_bbs_page();
      } else {
        ReturnToSetupPage();
      }
      return;
    case DialogCode::kClearPassword:
      ReleaseSharedBox();
      ReopenPasswordPage();
      return;
    default:
      ReturnToSetupPage();
      return;
  }
}

void OnSaveKey() {
  if (AdvancedModeShown() || OvModeShown()) ShowSaveSummary();
}

void OnLoadPreviousKey() {
  if (AdvancedModeShown()) ShowLoadPreviousConfirm();
}

void OnLoadDefaultsKey() {
  if (AdvancedModeShown() || OvModeShown()) ShowLoadDefaultsConfirm();
}

void OnHelpKey() {
  if (AdvancedModeShown()) ShowGeneralHelp();
}

void OnEscapeKey() {
  if (AdvancedModeShown()) {
    ShowLeaveSetupConfirm();
    return;
  }
  ReturnToSetupPage();
}

}  // namespace kova::gui
