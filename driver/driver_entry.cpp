#include "driver/driver_entry.h"

#include <cstdio>

#include "common/status_name.h"
#include "driver/hook_table.h"
#include "driver/store_wiring.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/engine_tables.h"
#include "platform/hardware.h"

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

}  // namespace

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  engine::SetHookTable(BoardHookTable());
  ConnectVariableCache();
  engine::RunLoadConstructors(image, table);
  const Status status = engine::BrowserDriverEntry(image, table);
  LogStart(status);
  return status;
}

}  // namespace kova::driver
