#pragma once
// The confirmations of the graphical setup: save, exit, reset, defaults, user defaults, the way out of the boot
// pages, the password warnings and the help. An opener fills the shared message box with its text and code and
// shows it over the page; nothing happens until the user answers, and then OnConfirmResult (Ok) or OnConfirmCancel
// acts on the code; the way back to the setup page is in page_return.h.
//
// Pages that take part in saving or leaving subscribe to what concerns them (ConfirmationHooks); without a
// subscriber that step is skipped.

#include <cstdint>
#include <functional>
#include <optional>

#include "common/bytes.h"
#include "gui/dialogs/message_box.h"
#include "gui/items/item_tree.h"

namespace kova::gui {

// What other pages add to the confirmations' effects.
struct ConfirmationHooks {
  // The pages' own parts of a save: Ov Mode's preset and boot list (when it is the setup page) and the front page's
  // layout in every save, the favourites in Save & Exit from the summary only.
  std::function<void()> save_ov_mode;
  std::function<void()> save_front_layout;
  std::function<void()> save_favourites;
  // After the defaults were loaded (Ov Mode refreshes itself).
  std::function<void()> defaults_loaded;
  // The front page, which leaving Advanced Mode shows; none ends setup instead.
  std::function<ItemNode*()> front_page;
  // The boot order edited on the boot-order page, taken over (and forgotten there) when it is saved.
  std::function<std::optional<Bytes>()> take_edited_boot_order;
  // The BBS page, shown again when its exit box is cancelled.
  std::function<void()> show_bbs_page;
};
ConfirmationHooks& GetConfirmationHooks();

// A new graphical setup run forgets it.
void ResetConfirmationState();

// True when a form's no-submit check refuses a save now (it has shown its message).
bool SaveRefusedByForms();

// The openers.
void ShowSaveExitConfirm();
void ShowExitNoSaveConfirm();
void ShowSaveValuesConfirm();
void ShowLoadPreviousConfirm();
void ShowLoadDefaultsConfirm();
void ShowSaveUserDefaultsConfirm();
void ShowRestoreUserDefaultsConfirm();
void ShowSaveAndResetConfirm();
void ShowResetNoSaveConfirm();
void ShowBootOrderExitConfirm();
void ShowLeaveSetupConfirm();
void ShowBbsMenuExitConfirm();
void ShowGeneralHelp();
void ShowSecureBootWarning();
// Any record with any code, over the page shown.
void ShowConfirmation(const MessageBoxText& text, DialogCode code);

// The setup's action entries (the Exit tab's rows): false for a code without one.
bool RunSetupAction(uint64_t code);

void OnConfirmResult(DialogCode code);
void OnConfirmCancel(DialogCode code);

// The hot keys: F2 and F1 while Advanced Mode is shown, F5 and F10 there or on Ov Mode, ESC.
void OnSaveKey();
void OnLoadPreviousKey();
void OnLoadDefaultsKey();
void OnHelpKey();
void OnEscapeKey();

}  // namespace kova::gui
