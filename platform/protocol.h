#pragma once
// Finding, opening and installing protocols by their type: each protocol struct names its GUID as T::kGuid.

#include <vector>

#include "common/result.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"

namespace kova {

namespace internal {
void* LocateProtocol(const efi::Guid& guid);
void* HandleProtocol(efi::Handle handle, const efi::Guid& guid);
Result<void*> OpenProtocol(efi::Handle handle, const efi::Guid& guid, efi::Handle agent, efi::Handle controller,
                           uint32_t attributes);
std::vector<efi::Handle> LocateHandles(const efi::Guid& guid);
}  // namespace internal

// The first instance in the system, or null.
template <typename T>
T* LocateProtocol() {
  return static_cast<T*>(internal::LocateProtocol(T::kGuid));
}

// The instance on a handle, or null.
template <typename T>
T* HandleProtocol(efi::Handle handle) {
  return static_cast<T*>(internal::HandleProtocol(handle, T::kGuid));
}

// Opens the instance on a handle on behalf of an agent (by default this image, just to get it).
template <typename T>
Result<T*> OpenProtocol(efi::Handle handle, efi::Handle agent = GetImageHandle(), efi::Handle controller = nullptr,
                        uint32_t attributes = efi::kOpenProtocolGetProtocol) {
  auto opened = internal::OpenProtocol(handle, T::kGuid, agent, controller, attributes);
  if (!opened) return opened.status();
  return static_cast<T*>(*opened);
}

// Every handle with the protocol, in the firmware's order; empty when there is none.
template <typename T>
std::vector<efi::Handle> LocateHandles() {
  return internal::LocateHandles(T::kGuid);
}

// Installs an interface on a handle; a null *handle makes a new one.
template <typename T>
Status InstallProtocol(efi::Handle* handle, T* interface) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  return boot_services->install_protocol_interface(handle, &T::kGuid, efi::InterfaceType::kNative, interface);
}

template <typename T>
Status UninstallProtocol(efi::Handle handle, T* interface) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  return boot_services->uninstall_protocol_interface(handle, &T::kGuid, interface);
}

}  // namespace kova
