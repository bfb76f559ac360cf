#include "driver/security_wiring.h"

#include "engine/health/driver_health.h"
#include "engine/store/store_seams.h"
#include "platform/device_path.h"
#include "post/boot/boot_pages.h"
#include "post/boot/device_names.h"

namespace kova::driver {

void ConnectBootPagesAndSecurity() {
  engine::StoreSeams seams = engine::GetStoreSeams();
  seams.boot_options = post::BootOptionsForEngine;
  seams.driver_options = post::DriverOptionsForEngine;
  seams.selected_boot_option = post::SelectedLegacyOption;
  seams.reselect_boot_option = post::ReselectLegacyGroup;
  seams.set_bbs_priority = post::SetBbsPriority;
  seams.delete_removed_options = post::DeleteRemovedOptionVariables;
  seams.restore_removed_options = post::RestoreRemovedOptions;
  engine::SetStoreSeams(seams);

  // Driver health names a driver without a name by its device's short path.
  engine::DriverHealthSeams health = engine::GetDriverHealthSeams();
  health.device_path_short_text = [](const DevicePath& path) { return post::DevicePathToShortText(path.bytes()); };
  engine::SetDriverHealthSeams(health);
}

}  // namespace kova::driver
