#include "driver/driver_entry.h"

#include <cstdio>
#include <optional>

#include "SkGraphics.h"
#include "common/status_name.h"
#include "driver/built_in_font.h"
#include "driver/config_wiring.h"
#include "driver/dialog_wiring.h"
#include "driver/expression_wiring.h"
#include "driver/forms_wiring.h"
#include "driver/gui_wiring.h"
#include "driver/hook_table.h"
#include "driver/post_wiring.h"
#include "driver/security_wiring.h"
#include "driver/store_wiring.h"
#include "driver/update_wiring.h"
#include "engine/browser/form_browser.h"
#include "engine/expr/hii_wiring.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"
#include "engine/startup/browser_seams.h"
#include "engine/tables/engine_tables.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "post/flow/post_front_end.h"
#include "toolkit/text/font_table.h"

namespace kova::driver {
namespace {

// One line in the board's log, so that a board maker sees at once whether the driver came up and with what.
void LogStart(Status status) {
  const auto name = StatusCodeName(status);
  const engine::EngineTables* tables = engine::GetEngineTables();
  char line[160];
  snprintf(line, sizeof(line), "kova-setup: start %.*s; own strings %s; setup data with %zu pages\n",
           name ? static_cast<int>(name->size()) : 7, name ? name->data() : "unknown",
           engine::GetOwnHiiHandle() ? "registered" : "absent", tables ? tables->pages().size() : size_t{0});
  DebugLog(line);
}

// A driver that does not stay leaves no typeface behind: the drawing library's glyph cache is purged and every
// typeface of the font table released. The work is done once for the image's life under its firmware tables,
// whatever the number of calls.
void RunUnloadDestructors() {
  static std::optional<uint64_t> released_under;
  if (released_under == FirmwareGeneration()) return;
  released_under = FirmwareGeneration();
  SkGraphics::PurgeFontCache();
  toolkit::CFontTable& fonts = toolkit::GetFontTable();
  fonts.Clear();
  fonts.SetBuiltIn(nullptr);
}

}  // namespace

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  RegisterBuiltInFont();
  engine::SetHookTable(BoardHookTable());
  ConnectVariableCache();
  ConnectConfigRouting();
  ConnectDialogs();
  ConnectFormParser();
  ConnectExpressions();
  ConnectPostFlow();
  ConnectBootPagesAndSecurity();
  ConnectGraphicalSetup();
  // The engine is the platform's one form browser.
  engine::BrowserSeams seams = engine::GetBrowserSeams();
  seams.remove_prior_form_browser = engine::RemovePriorFormBrowser;
  seams.form_browser = engine::GetFormBrowser2();
  engine::SetBrowserSeams(seams);
  engine::RunLoadConstructors(image, table);
  ConnectUpdater();
  // The callbacks and conditions reach the drivers and their texts through the HII protocols; without them the
  // start fails below and nothing is connected.
  if (!IsError(engine::LocateHiiProtocols())) engine::ConnectExpressionsToHii();
  const Status status = engine::BrowserDriverEntry(image, table);
  LogStart(status);
  if (IsError(status)) {
    RunUnloadDestructors();
    post::ReleasePostFlow();
  }
  return status;
}

}  // namespace kova::driver
