#pragma once
// The part of the DXE services table that the board uses: publishing a firmware volume and dispatching its drivers.
// The table is found in the system table's configuration table.

#include "platform/efi/system_table.h"

namespace kova::board {

struct DxeServicesTable {
  static constexpr efi::Guid kGuid{0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};
  using Unused = void*;

  efi::TableHeader header;
  Unused memory_and_io_space[13];  // add, allocate, free, remove, describe and map memory and I/O space
  Status(EFIAPI* dispatch)();
  Unused schedule;
  Unused trust;
  Status(EFIAPI* process_firmware_volume)(const void* volume, uint64_t size, efi::Handle* volume_handle);
  Unused set_memory_space_capabilities;
};
static_assert(offsetof(DxeServicesTable, dispatch) == 24 + 13 * 8);
static_assert(offsetof(DxeServicesTable, process_firmware_volume) == 24 + 16 * 8);

// Null when the firmware has no DXE services table.
DxeServicesTable* FindDxeServices(const efi::SystemTable& table);

}  // namespace kova::board
