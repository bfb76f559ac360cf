// A text front end under real firmware: the product's driver starts as it always does, and in place of the
// graphical setup this image assembles the engine's text-mode application over the board's and the firmware's
// forms, opens the first firmware form with a choice in a readable store, and runs the application's loop on the
// console. F10 saves. Each step is one "kova-text:" line on the debug port.
#include <cstdio>
#include <string>
#include <vector>

#include "driver/driver_entry.h"
#include "driver/hook_table.h"
#include "engine/expr/control_callbacks.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/save_discard.h"
#include "engine/store/defaults.h"
#include "engine/store/variable_cache.h"
#include "engine/text/control_parts.h"
#include "engine/text/selection_control.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_screen.h"
#include "platform/efi/simple_text_input.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "platform/runtime/image.h"
#include "post/dialogs/engine_handlers.h"
#include "post/flow/post_hooks.h"
#include "tests/machine/stand_in/stand_in.h"

namespace kova {

const char test::kReportPrefix[] = "kova-text: ";

namespace {

using test::Say;

using namespace kova::engine;

constexpr uint16_t kF10 = 0x14;

std::string Narrow(std::u16string_view text) { return std::string(text.begin(), text.end()); }

// A row of the text screen as it stands, without the blanks at its ends.
std::string ScreenRow(int row) {
  const TextScreen& screen = GetTextScreen();
  std::string text;
  for (int column = 0; column < screen.columns(); ++column) {
    const char16_t c = screen.CharacterAt(column, row);
    text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool g_done = false;

// The board's table leaves the keys to the front end that runs; this one decodes them as the POST flow's default
// does for a text front end.
constexpr HookHandler kDecodeKey[] = {post::MapKeyToAction};
std::vector<HookRow> g_rows;

void UseKeyDecoder() {
  const auto board = driver::BoardHookTable();
  g_rows.assign(board.begin(), board.end());
  for (HookRow& row : g_rows) {
    if (row.id == HookId::kKeyToAction) row.handlers = kDecodeKey;
  }
  SetHookTable(g_rows);
}

void SaveKey(SetupApp&) {
  Say("saved: %d", SaveAllChanges());
  g_done = true;
}
constexpr TextFunctionKey kKeys[] = {{{kF10, 0, 0, 0}, &SaveKey}};

// The first page of another driver's form set whose question list has a choice with a stored value.
std::optional<uint32_t> FirmwarePage(SetupApp& app) {
  const EngineTables* tables = GetEngineTables();
  for (uint32_t i = 1; i < app.page_count(); ++i) {
    SetupPage* page = app.page(i);
    if (page == nullptr || (page->record().flags & PageRecord::kDriverPage) == 0) continue;
    SetupFrame* list = page->questions();
    for (size_t c = 0; list != nullptr && c < list->control_count(); ++c) {
      const ControlRecord& header = list->control(c)->header();
      if (header.control_type != control_type::kSelection && header.control_type != control_type::kCheckbox) continue;
      if (header.variable_index >= tables->variables().size() || !IsShown(header)) continue;
      if (ReadListedVariable(header.variable_index).empty()) continue;
      if ((header.flags & (ControlRecord::kReadOnly | ControlRecord::kInteractive)) != 0) continue;
      app.SetCurrentPage(i);
      if (IsOk(list->FocusControl(c))) return i;
    }
  }
  return std::nullopt;
}

std::string FocusedValue(SetupApp& app) {
  SetupFrame* list = app.current_page()->questions();
  const EngineControl* control = list != nullptr ? list->focused() : nullptr;
  if (control == nullptr) return "none";
  return Narrow(PromptText(control->header())) + " = " + std::to_string(ReadQuestionNumber(control->header(), 1));
}

Status EFIAPI RunPostFlow() {
  // The product's flow ends the POST hot-key poll as it starts; so does the runner, or the poll would take the keys
  // meant for the text front end.
  post::StopPostTimer();
  KOVA_TRY(EnsureFormParser().InitDynamicParsing());
  RunFormCallbacks(EngineCallbackAction::kFormOpen);
  KOVA_TRY(LoadDefaultsCopies());
  KOVA_TRY(InitVariableCache(&GetVariableCache().standard));
  RunFormCallbacks(EngineCallbackAction::kRetrieve);
  // The title and version lines take their numbers, as the power-on flow has them take them.
  post::UpdateTitleStrings();
  PrepareTextPopupLayout();
  UseKeyDecoder();
  // The driver connected the drive security and the boot side; the runner adds its function keys.
  TextAppSeams seams = GetTextAppSeams();
  seams.function_keys = [] { return std::span<const TextFunctionKey>(kKeys); };
  SetTextAppSeams(seams);
  // Drivers that changed their forms while they started are taken in first.
  if (EnsureFormParser().forms_changed()) EnsureFormParser().DrainPendingFormUpdates();
  SetupApp app;
  const Status ready = app.Init();
  Say("application: %llx, %zu pages, screen %dx%d", static_cast<unsigned long long>(ready), app.page_count(),
      GetTextScreen().columns(), GetTextScreen().rows());
  if (IsError(ready)) return ready;
  const auto page = FirmwarePage(app);
  if (!page) {
    Say("no firmware form with a choice");
    return Status::kNotFound;
  }
  app.ResetHistory();
  ActionReader& reader = *app.reader();
  GetTextScreen().ClearTextScreen();
  (void)app.current_page()->Draw();
  GetTextScreen().Flush();
  const PageRecord& record = app.current_page()->record();
  std::string shown = FocusedValue(app);
  Say("title bar: %s", ScreenRow(0).c_str());
  if (const SetupFrame* footer = app.current_page()->frame(frame_kind::kFooter)) {
    Say("footer: %s", ScreenRow(footer->layout().top).c_str());
  }
  Say("opened \"%s\": %s", Narrow(FetchText(record.hii_handle, record.title_string_id)).c_str(), shown.c_str());
  unsigned keys = 0;
  while (!g_done) {
    if (app.current_page() != nullptr) (void)app.current_page()->Draw();
    GetTextScreen().Flush();
    if (IsError(reader.Read())) continue;
    const bool key = reader.kind() == ActionKind::kKey;
    const KeyRecord read = reader.key();
    const Status handled = app.Dispatch(reader);
    reader.Clear();
    if (!key) continue;
    Say("read key %u: scan %x character %x action %d handled %llx", ++keys, read.scan_code, read.character,
        static_cast<int>(KeyToAction(read)), static_cast<unsigned long long>(handled));
    if (const std::string now = FocusedValue(app); now != shown) {
      Say("changed: %s", now.c_str());
      shown = now;
    }
  }
  Say("done");
  return Status::kSuccess;
}

}  // namespace

Status ImageEntry(efi::Handle image, efi::SystemTable* table) {
  const Status started = driver::DriverImageEntry(image, table);
  Say("driver start: %llx", static_cast<unsigned long long>(started));
  return test::InstallStandInPostFlow(&RunPostFlow);
}

}  // namespace kova
