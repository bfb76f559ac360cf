#pragma once
// The one place that holds what the firmware handed the image: its handle and the system table with the boot and
// runtime services. The image's entry point sets it before anything else runs; host tests set it from the test
// firmware.

#include "platform/efi/system_table.h"

namespace kova {

// Takes the tables from the system table. A null table forgets them (host tests between runs).
void SetFirmware(efi::Handle image_handle, efi::SystemTable* system_table);

// Counts the changes of the tables, forgetting them included. Whatever the image keeps from the firmware (a located
// protocol) is good while the count stays the same: for the whole boot on a machine, for one test firmware on the host.
uint64_t FirmwareGeneration();

// A pointer found through the firmware on first use and kept while the tables stay the same. A null one is looked
// for again on the next use.
template <typename T>
class FirmwarePointer {
 public:
  template <typename Find>
  T* Get(Find find) {
    if (!value_ || generation_ != FirmwareGeneration()) {
      value_ = find();
      generation_ = FirmwareGeneration();
    }
    return value_;
  }

 private:
  T* value_ = nullptr;
  uint64_t generation_ = 0;
};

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
