#include "driver/driver_entry.h"

#include "driver/hook_table.h"
#include "engine/browser/form_browser.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"
#include "engine/startup/browser_seams.h"

namespace kova::driver {

Status DriverImageEntry(efi::Handle image, efi::SystemTable* table) {
  engine::SetHookTable(BoardHookTable());
  // The engine is the platform's one form browser.
  engine::BrowserSeams seams = engine::GetBrowserSeams();
  seams.remove_prior_form_browser = engine::RemovePriorFormBrowser;
  seams.form_browser = engine::GetFormBrowser2();
  engine::SetBrowserSeams(seams);
  engine::RunLoadConstructors(image, table);
  return engine::BrowserDriverEntry(image, table);
}

}  // namespace kova::driver
