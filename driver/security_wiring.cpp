#include "driver/security_wiring.h"

#include "engine/health/driver_health.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/setup_app.h"
#include "platform/device_path.h"
#include "post/boot/boot_pages.h"
#include "post/boot/device_names.h"
#include "post/security/disk_security.h"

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

  // A text front end that a board assembles moves the BBS priorities and sets drive passwords as setup does.
  engine::TextAppSeams text = engine::GetTextAppSeams();
  text.move_bbs_priority = [](const engine::ControlRecord& control, bool up) -> Result<uint16_t> {
    const auto cached = engine::CacheCopyBuffer(control.variable_index);
    if (!cached) return Status::kNotFound;
    return post::MoveBbsPriority(*cached, engine::IfrVarOffset(control), up);
  };
  text.disk_password_changed = [](const engine::ControlRecord& control, std::u16string_view password) {
    return post::DiskPasswordControlSet(control.variable_index, engine::IfrVarOffset(control), password);
  };
  text.refresh_disk_security = post::RefreshDiskSecurityStatus;
  engine::SetTextAppSeams(text);
}

}  // namespace kova::driver
