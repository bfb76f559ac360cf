#include "engine/store/named_event.h"

#include "platform/firmware.h"

namespace kova::engine {

void SignalNamedEvent(const efi::Guid& guid) {
  efi::BootServices* boot = GetBootServices();
  if (!boot) return;
  efi::Handle handle = nullptr;
  if (IsError(boot->install_protocol_interface(&handle, &guid, efi::InterfaceType::kNative, nullptr))) return;
  boot->uninstall_protocol_interface(handle, &guid, nullptr);
}

}  // namespace kova::engine
