#include "driver/gui_wiring.h"

#include "engine/browser/form_browser.h"
#include "engine/expr/control_callbacks.h"
#include "engine/startup/boot_screen.h"
#include "engine/store/store_seams.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/message_box.h"
#include "gui/fan/fan_control.h"
#include "gui/pages/advanced_frame.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/graphics_output.h"
#include "platform/protocol.h"

namespace kova::driver {
namespace {

bool Confirm(engine::Confirmation confirmation) {
  const engine::ConfirmationText text = engine::TextOf(confirmation);
  return gui::ShowMessageBox({text.title, text.message}, gui::MessageBoxType::kOkCancel) == 0;
}

// A page that a driver added while setup runs gets its page tree when it is first opened.
void BuildFormPages(const engine::PageRecord& /*page*/) {}

void ReopenPageAfterUpdate(engine::HiiHandleValue /*handle*/) {
  if (const gui::FrontEndState& state = gui::GetFrontEnd(); state.current_form_page != nullptr) {
    if (const gui::ItemDescriptor* d = state.current_form_page->descriptor.get()) gui::OpenFormPage(d->page_id);
  }
}

uint16_t DefaultParentPage() { return gui::DriverListPage(); }

// FORM_SUBMIT_EXIT and FORM_DISCARD_EXIT of a driver's callback: the parent form, or on a top form the question
// whether to leave.
void GoToParentFormOrAsk() {
  if (!gui::GoToParentForm()) gui::ShowLeaveSetupConfirm();
}

void InitFanControl() { (void)gui::fan::InitFanControl(); }

void SetDisplayModeForSetup() { gui::SetDisplayMode1024(LocateProtocol<efi::GraphicsOutputProtocol>()); }

}  // namespace

void ConnectGraphicalSetup() {
  // The POST flow enters setup through the boot screen; another driver's SendForm through the form browser.
  engine::BootScreenSeams screen = engine::GetBootScreenSeams();
  screen.start_graphical_setup = gui::StartGraphicalSetup;
  screen.set_display_mode_1024 = SetDisplayModeForSetup;
  engine::SetBootScreenSeams(screen);

  engine::FormBrowserSeams browser = engine::GetFormBrowserSeams();
  // SendForm's session enters setup as the POST flow does: the hot-key poll stops, the version line is rewritten.
  browser.run_graphical_setup = [] { return engine::RunGraphicalSetupWith(gui::RunGraphicalSetupSession); };
  browser.session_active = gui::GraphicalSetupActive;
  engine::SetFormBrowserSeams(browser);

  engine::StoreSeams store = engine::GetStoreSeams();
  store.confirm = Confirm;
  store.build_form_pages = BuildFormPages;
  store.reopen_page_after_update = ReopenPageAfterUpdate;
  store.default_parent_page = DefaultParentPage;
  engine::SetStoreSeams(store);

  // The action requests of other drivers' callbacks ask as the setup's own keys do.
  engine::CallbackSeams callbacks = engine::GetCallbackSeams();
  callbacks.confirm_reset_without_saving = gui::ShowResetNoSaveConfirm;
  callbacks.confirm_save_and_exit = gui::ShowSaveExitConfirm;
  callbacks.confirm_exit_without_saving = gui::ShowExitNoSaveConfirm;
  callbacks.go_to_parent_form = GoToParentFormOrAsk;
  engine::SetCallbackSeams(callbacks);

  // The board-information providers read the settings as edited and ask for the reset through the front end.
  gui::BoardInfoSeams board = gui::GetBoardInfoSeams();
  board.find_cached_variable = gui::FindEngineCachedVariable;
  board.request_reset = [] { gui::GetFrontEnd().reset_requested = true; };
  board.init_fan_control = InitFanControl;
  gui::SetBoardInfoSeams(board);
}

}  // namespace kova::driver
