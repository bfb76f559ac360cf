#include "driver/update_wiring.h"

#include "gui/session/updater_entry.h"
#include "update/net/net_trace.h"
#include "update/pages/internet_update.h"
#include "update/pages/ov_flash_page.h"

namespace kova::driver {
namespace {

void FreeUpdaterPages() {
  update::FreeInternetUpdatePage();
  update::FreeOvFlashPage();
}

}  // namespace

void ConnectUpdater() {
  update::StartFirmwareTrace();
  gui::SetUpdaterEntry({.enter = update::EnterOvFlash, .free = FreeUpdaterPages});
}

}  // namespace kova::driver
