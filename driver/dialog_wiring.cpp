#include "driver/dialog_wiring.h"

#include <algorithm>
#include <string>

#include "engine/browser/form_browser.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/record_conditions.h"
#include "engine/health/driver_health.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/startup/boot_screen.h"
#include "engine/startup/browser_seams.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/message_box.h"
#include "engine/text/text_screen.h"
#include "post/boot/boot_options.h"
#include "post/boot/launch.h"
#include "post/dialogs/boot_menu.h"
#include "post/dialogs/engine_handlers.h"
#include "post/dialogs/post_dialogs.h"
#include "post/dialogs/setup_state.h"
#include "post/flow/post_front_end.h"
#include "post/flow/post_state.h"

namespace kova::driver {
namespace {

bool Confirm(engine::Confirmation confirmation) {
  const engine::ConfirmationText text = engine::TextOf(confirmation);
  return engine::EngineMessageBox({text.title, text.message}, post::kBoxYesNo) == 0;
}

uint8_t ShowBox(const std::u16string& title, const std::u16string& text, uint8_t type) {
  uint8_t pressed = post::kNoButtonChosen;
  // While graphical setup runs, its box has taken the POST box's place in the front-end interface.
  const auto replaced = post::GetPostFrontEnd().message_box;
  if (replaced != post::PostFrontEndDefaults().message_box) {
    (void)replaced(title.c_str(), text.c_str(), type, &pressed);
  } else {
    (void)post::RunPostMessageBox(title.c_str(), text.c_str(), type, &pressed);
  }
  return pressed;
}

void BrowserMessageBox(const char16_t* title, const char16_t* text, uint8_t type) {
  (void)ShowBox(title ? title : u"", text ? text : u"", type);
}

std::optional<int> HealthMessageBox(std::u16string_view title, std::u16string_view text, uint8_t type) {
  const uint8_t pressed = ShowBox(std::u16string(title), std::u16string(text), type);
  if (pressed == post::kNoButtonChosen) return std::nullopt;
  return pressed;
}

// A check that fires stops the page change or the save even when its driver gave it no text: the box then shows
// its title over a blank line, as a box shows a missing title.
bool ConditionMessage(uint16_t title_id, engine::HiiHandleValue handle, uint16_t text_id) {
  const auto title = engine::FetchHiiString(engine::kOwnPackageList, title_id);
  const auto text = engine::FetchHiiString(reinterpret_cast<efi::HiiHandle>(handle), text_id);
  const std::u16string shown = text && !text->empty() ? *text : u" ";
  return ShowBox(title.value_or(u""), shown, post::kBoxOk) != post::kNoButtonChosen;
}

Status RebuildCacheWithStandardDefaults() {
  engine::VariableCache& cache = engine::GetVariableCache();
  const engine::CacheEntries defaults = cache.standard;
  return engine::InitVariableCache(defaults.empty() ? nullptr : &defaults);
}

// The text screen's size for the boot menu: never more than the screen buffer holds.
void WantScreen(int columns, int rows) {
  engine::GetTextScreen().SetGeometry(std::min(columns, engine::kWantedColumns), std::min(rows, engine::kWantedRows));
}

}  // namespace

void ConnectDialogs() {
  engine::StoreSeams store = engine::GetStoreSeams();
  store.confirm = Confirm;
  engine::SetStoreSeams(store);

  engine::FormBrowserSeams browser = engine::GetFormBrowserSeams();
  browser.message_box = BrowserMessageBox;
  browser.update_title_strings = post::UpdateTitleStrings;
  engine::SetFormBrowserSeams(browser);

  engine::DriverHealthSeams health = engine::GetDriverHealthSeams();
  health.message_box = HealthMessageBox;
  engine::SetDriverHealthSeams(health);

  engine::BrowserSeams start = engine::GetBrowserSeams();
  start.uninstall_setup_state = post::UninstallSetupStateProtocol;
  engine::SetBrowserSeams(start);

  // The boot menu lists the boot-menu entries in the boot table's order, the order in which it boots them.
  post::BootMenuSeams boot_menu = post::GetBootMenuSeams();
  boot_menu.before_boot_processing = engine::BeforeBootProcessing;
  boot_menu.count_entries = [] {
    return static_cast<uint16_t>(std::min<size_t>(post::GetBootOptionTables().CountBootEntries(), UINT16_MAX));
  };
  boot_menu.entry_name = [](uint16_t index) {
    return post::GetBootOptionTables().BootOptionNameAt(index, false).value_or(std::u16string());
  };
  boot_menu.rebuild_variable_cache = RebuildCacheWithStandardDefaults;
  boot_menu.want_screen = WantScreen;
  boot_menu.boot_entry = [](uint16_t index) { return post::BootEntryByIndex(index); };
  boot_menu.entry_disabled = [](uint16_t index) { return post::IsBootEntryDisabled(index, false, true); };
  boot_menu.enter_setup_requested = [] { return post::GetPostFlow().enter_setup_requested; };
  post::SetBootMenuSeams(boot_menu);

  engine::RecordConditionSeams conditions = engine::GetRecordConditionSeams();
  conditions.show_message = ConditionMessage;
  engine::SetRecordConditionSeams(conditions);

  engine::CallbackSeams callbacks = engine::GetCallbackSeams();
  callbacks.info_box = [](std::u16string_view title, std::u16string_view text, uint32_t timeout) {
    return post::RunInfoBox(std::u16string(title).c_str(), std::u16string(text).c_str(), timeout, nullptr);
  };
  engine::SetCallbackSeams(callbacks);
}

}  // namespace kova::driver
