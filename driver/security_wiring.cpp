#include "driver/security_wiring.h"

#include "engine/store/store_seams.h"
#include "post/boot/boot_pages.h"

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
}

}  // namespace kova::driver
