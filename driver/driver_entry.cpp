#include "driver/driver_entry.h"

#include "driver/hook_table.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  engine::SetHookTable(BoardHookTable());
  engine::RunLoadConstructors(image, table);
  return engine::BrowserDriverEntry(image, table);
}

}  // namespace kova::driver
