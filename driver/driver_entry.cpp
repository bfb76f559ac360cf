#include "driver/driver_entry.h"

#include "driver/hook_table.h"
#include "driver/probe/probe_driver.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  engine::SetHookTable(BoardHookTable());
  engine::RunLoadConstructors(image, table);
  KOVA_TRY(engine::BrowserDriverEntry(image, table));
  // The stand-in front end offers operation 0 until the power-on flow takes its place.
  return probe::StartProbe(image, table);
}

}  // namespace kova::driver
