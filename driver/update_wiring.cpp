#include "driver/update_wiring.h"

#include "post/dialogs/ui_service.h"
#include "update/net/net_trace.h"
#include "update/pages/profile_page.h"

namespace kova::driver {

void ConnectUpdater() {
  update::StartFirmwareTrace();
  // The board's tools open the profile page through the UI service.
  post::UiServiceSeams ui = post::GetUiServiceSeams();
  ui.launch_profile_page = update::LaunchProfilePage;
  post::SetUiServiceSeams(ui);
}

}  // namespace kova::driver
