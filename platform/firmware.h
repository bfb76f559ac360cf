#pragma once
// The one place that holds what the firmware handed the image: its handle and the system table with the boot and
// runtime services. The image's entry point sets it before anything else runs; host tests set it from the test
// firmware.

#include "platform/efi/system_table.h"

namespace kova {

// Takes the tables from the system table. A null table forgets them (host tests between runs).
void SetFirmware(efi::Handle image_handle, efi::SystemTable* system_table);

efi::Handle GetImageHandle();
efi::SystemTable* GetSystemTable();
efi::BootServices* GetBootServices();
efi::RuntimeServices* GetRuntimeServices();

// The vendor table of a configuration-table entry, or null when the firmware has none with that GUID.
void* FindConfigurationTable(const efi::Guid& guid);

// The same for a table type that names its GUID as T::kGuid (the DXE services table, for one).
template <typename T>
T* FindConfigurationTable() {
  return static_cast<T*>(FindConfigurationTable(T::kGuid));
}

}  // namespace kova
