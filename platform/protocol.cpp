#include "platform/protocol.h"

#include "platform/pool.h"

namespace kova::internal {

void* LocateProtocol(const efi::Guid& guid) {
  efi::BootServices* boot_services = GetBootServices();
  void* interface = nullptr;
  if (!boot_services || IsError(boot_services->locate_protocol(&guid, nullptr, &interface))) return nullptr;
  return interface;
}

void* HandleProtocol(efi::Handle handle, const efi::Guid& guid) {
  efi::BootServices* boot_services = GetBootServices();
  void* interface = nullptr;
  if (!boot_services || !handle || IsError(boot_services->handle_protocol(handle, &guid, &interface))) return nullptr;
  return interface;
}

Result<void*> OpenProtocol(efi::Handle handle, const efi::Guid& guid, efi::Handle agent, efi::Handle controller,
                           uint32_t attributes) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  void* interface = nullptr;
  const Status status = boot_services->open_protocol(handle, &guid, &interface, agent, controller, attributes);
  if (IsError(status)) return status;
  if (!interface && attributes != efi::kOpenProtocolTestProtocol) return Status::kNotFound;
  return interface;
}

std::vector<efi::Handle> LocateHandles(const efi::Guid& guid) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return {};
  uint64_t count = 0;
  PoolPtr<efi::Handle> handles;
  if (IsError(boot_services->locate_handle_buffer(efi::LocateSearchType::kByProtocol, &guid, nullptr, &count,
                                                  handles.Receive())) ||
      !handles) {
    return {};
  }
  return std::vector<efi::Handle>(handles.get(), handles.get() + count);
}

}  // namespace kova::internal
