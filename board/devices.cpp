#include "board/devices.h"

#include "platform/firmware.h"

namespace kova::board {

void ConnectAllControllers() {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return;
  uint64_t count = 0;
  efi::Handle* handles = nullptr;
  if (IsError(boot->locate_handle_buffer(efi::LocateSearchType::kAllHandles, nullptr, nullptr, &count, &handles))) {
    return;
  }
  for (uint64_t i = 0; i < count; ++i) boot->connect_controller(handles[i], nullptr, nullptr, true);
  boot->free_pool(handles);
}

}  // namespace kova::board
