#include "driver/gui_wiring.h"

#include "engine/browser/form_browser.h"
#include "engine/expr/control_callbacks.h"
#include "engine/forms/form_parser.h"
#include "engine/startup/boot_screen.h"
#include "engine/store/store_seams.h"
#include "gui/board/board_info.h"
#include "gui/dialogs/confirmations.h"
#include "gui/dialogs/edit_box.h"
#include "gui/dialogs/message_box.h"
#include "gui/fan/fan_control.h"
#include "gui/forms/dynamic_rows.h"
#include "gui/pages/advanced_frame.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/graphics_output.h"
#include "platform/protocol.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/dialogs/boot_menu.h"
#include "post/dialogs/ui_service.h"
#include "post/flow/post_state.h"
#include "toolkit/controls/edit_box.h"

namespace kova::driver {
namespace {

bool Confirm(engine::Confirmation confirmation) {
  const engine::ConfirmationText text = engine::TextOf(confirmation);
  return gui::ShowMessageBox({text.title, text.message}, gui::MessageBoxType::kOkCancel) == 0;
}

// A page that a driver added while setup runs gets its page tree when it is first opened.
void BuildFormPages(const engine::PageRecord& /*page*/) {}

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

  // The board's pages ask the UI service whether the graphical edit box is busy with a key, and open the edit box
  // itself (a buffer of `size` characters, its terminator included).
  post::UiServiceSeams ui = post::GetUiServiceSeams();
  ui.edit_key_busy_flags = [] { return uint64_t{toolkit::GetEditKeyBusyFlags()}; };
  ui.show_edit_box = [](efi::HiiHandle handle, uint16_t title, uint16_t prompt, char16_t* buffer, uint64_t size) {
    if (buffer == nullptr || size == 0) return Status::kInvalidParameter;
    if (!gui::GraphicalSetupActive()) return Status::kNotReady;
    return gui::ShowEditBox(handle, title, prompt, std::span<char16_t>(buffer, static_cast<size_t>(size)));
  };
  post::SetUiServiceSeams(ui);

  engine::StoreSeams store = engine::GetStoreSeams();
  store.confirm = Confirm;
  store.build_form_pages = BuildFormPages;
  store.open_form_page = gui::ReopenFormPage;
  store.default_parent_page = DefaultParentPage;
  engine::SetStoreSeams(store);

  // The boot menus list and boot the boot-menu entries of the boot tables, unless the board put its own in.
  post::BootMenuSeams menu = post::GetBootMenuSeams();
  if (!menu.count_entries) {
    menu.count_entries = [] { return static_cast<uint16_t>(post::GetBootOptionTables().CountBootEntries()); };
  }
  if (!menu.entry_name) {
    menu.entry_name = [](uint16_t index) {
      return post::GetBootOptionTables().BootOptionNameAt(index, false).value_or(u"");
    };
  }
  if (!menu.boot_entry) menu.boot_entry = [](uint16_t index) { return post::BootEntryByIndex(index); };
  if (!menu.entry_disabled) {
    menu.entry_disabled = [](uint16_t index) { return post::IsBootEntryDisabled(index, false, true); };
  }
  if (!menu.enter_setup_requested)
    menu.enter_setup_requested = [] { return post::GetPostFlow().enter_setup_requested; };
  post::SetBootMenuSeams(menu);

  engine::FormParserSeams parser = engine::GetFormParserSeams();
  parser.rebind_form_items = gui::RebindFormItems;
  parser.page_removed = gui::NoteFormPageRemoved;
  parser.driver_page_parent = gui::DriverPageParent;
  engine::SetFormParserSeams(parser);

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
