#include "driver/driver_entry.h"

#include "driver/hook_table.h"
#include "driver/store_wiring.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  engine::SetHookTable(BoardHookTable());
  ConnectVariableCache();
  engine::RunLoadConstructors(image, table);
  return engine::BrowserDriverEntry(image, table);
}

}  // namespace kova::driver
