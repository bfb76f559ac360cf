#include "driver/update_wiring.h"

#include "gui/session/updater_entry.h"
#include "post/dialogs/ui_service.h"
#include "update/net/net_trace.h"
#include "update/pages/internet_update.h"
#include "update/pages/ov_flash_page.h"
#include "update/pages/profile_page.h"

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
  // The board's tools open the profile page through the UI service.
  post::UiServiceSeams ui = post::GetUiServiceSeams();
  ui.launch_profile_page = update::LaunchProfilePage;
  post::SetUiServiceSeams(ui);
}

}  // namespace kova::driver
