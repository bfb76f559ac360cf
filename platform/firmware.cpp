#include "platform/firmware.h"

namespace kova {
namespace {

struct FirmwareTables {
  efi::Handle image_handle = nullptr;
  efi::SystemTable* system_table = nullptr;
  uint64_t generation = 0;
};

constinit FirmwareTables tables;

}  // namespace

void SetFirmware(efi::Handle image_handle, efi::SystemTable* system_table) {
  tables.image_handle = system_table ? image_handle : nullptr;
  if (system_table != tables.system_table || !system_table) ++tables.generation;
  tables.system_table = system_table;
}

uint64_t FirmwareGeneration() { return tables.generation; }

efi::Handle GetImageHandle() { return tables.image_handle; }
efi::SystemTable* GetSystemTable() { return tables.system_table; }
efi::BootServices* GetBootServices() { return tables.system_table ? tables.system_table->boot_services : nullptr; }

efi::RuntimeServices* GetRuntimeServices() {
  return tables.system_table ? tables.system_table->runtime_services : nullptr;
}

void* FindConfigurationTable(const efi::Guid& guid) {
  const efi::SystemTable* system_table = tables.system_table;
  if (!system_table || !system_table->configuration_table) return nullptr;
  for (uint64_t i = 0; i < system_table->number_of_table_entries; ++i) {
    const efi::ConfigurationTable& entry = system_table->configuration_table[i];
    if (entry.vendor_guid == guid) return entry.vendor_table;
  }
  return nullptr;
}

}  // namespace kova
