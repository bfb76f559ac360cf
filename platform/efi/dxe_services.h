#pragma once
// The driver-execution phase's own services, found through the configuration table: the memory and I/O maps, and
// the dispatcher that starts the drivers of a firmware volume handed to it.

#include "platform/efi/base.h"

namespace kova::efi {

enum class GcdMemoryType : uint32_t {
  kNonExistent = 0,
  kReserved = 1,
  kSystemMemory = 2,
  kMemoryMappedIo = 3,
  kPersistent = 4,
  kMoreReliable = 5,
  kUnaccepted = 6,
};

enum class GcdIoType : uint32_t { kNonExistent = 0, kReserved = 1, kIo = 2 };

enum class GcdAllocateType : uint32_t {
  kAnySearchBottomUp = 0,
  kMaxAddressSearchBottomUp = 1,
  kAddress = 2,
  kAnySearchTopDown = 3,
  kMaxAddressSearchTopDown = 4,
};

struct GcdMemorySpaceDescriptor {
  PhysicalAddress base_address;
  uint64_t length;
  uint64_t capabilities;
  uint64_t attributes;
  GcdMemoryType gcd_memory_type;
  Handle image_handle;
  Handle device_handle;
};
static_assert(sizeof(GcdMemorySpaceDescriptor) == 56);

struct GcdIoSpaceDescriptor {
  PhysicalAddress base_address;
  uint64_t length;
  GcdIoType gcd_io_type;
  Handle image_handle;
  Handle device_handle;
};
static_assert(sizeof(GcdIoSpaceDescriptor) == 40);

struct DxeServicesTable {
  static constexpr Guid kGuid = {0x05AD34BA, 0x6F02, 0x4214, {0x95, 0x2E, 0x4D, 0xA0, 0x39, 0x8E, 0x2B, 0xB9}};
  static constexpr uint64_t kSignature = 0x565245535F455844;  // "DXE_SERV"

  TableHeader header;

  Status(EFIAPI* add_memory_space)(GcdMemoryType type, PhysicalAddress base_address, uint64_t length,
                                   uint64_t capabilities);
  Status(EFIAPI* allocate_memory_space)(GcdAllocateType allocate_type, GcdMemoryType type, uint64_t alignment,
                                        uint64_t length, PhysicalAddress* base_address, Handle image_handle,
                                        Handle device_handle);
  Status(EFIAPI* free_memory_space)(PhysicalAddress base_address, uint64_t length);
  Status(EFIAPI* remove_memory_space)(PhysicalAddress base_address, uint64_t length);
  Status(EFIAPI* get_memory_space_descriptor)(PhysicalAddress base_address, GcdMemorySpaceDescriptor* descriptor);
  Status(EFIAPI* set_memory_space_attributes)(PhysicalAddress base_address, uint64_t length, uint64_t attributes);
  Status(EFIAPI* get_memory_space_map)(uint64_t* number_of_descriptors, GcdMemorySpaceDescriptor** memory_space_map);
  Status(EFIAPI* add_io_space)(GcdIoType type, PhysicalAddress base_address, uint64_t length);
  Status(EFIAPI* allocate_io_space)(GcdAllocateType allocate_type, GcdIoType type, uint64_t alignment, uint64_t length,
                                    PhysicalAddress* base_address, Handle image_handle, Handle device_handle);
  Status(EFIAPI* free_io_space)(PhysicalAddress base_address, uint64_t length);
  Status(EFIAPI* remove_io_space)(PhysicalAddress base_address, uint64_t length);
  Status(EFIAPI* get_io_space_descriptor)(PhysicalAddress base_address, GcdIoSpaceDescriptor* descriptor);
  Status(EFIAPI* get_io_space_map)(uint64_t* number_of_descriptors, GcdIoSpaceDescriptor** io_space_map);

  // Starts every driver whose dependencies are met, of every volume known so far.
  Status(EFIAPI* dispatch)();
  Status(EFIAPI* schedule)(Handle firmware_volume_handle, const Guid* file_name);
  Status(EFIAPI* trust)(Handle firmware_volume_handle, const Guid* file_name);
  // Makes a volume in memory known to the dispatcher and gives it a handle with Firmware Volume 2.
  Status(EFIAPI* process_firmware_volume)(const void* firmware_volume_header, uint64_t size,
                                          Handle* firmware_volume_handle);
  Status(EFIAPI* set_memory_space_capabilities)(PhysicalAddress base_address, uint64_t length, uint64_t capabilities);
};
static_assert(offsetof(DxeServicesTable, dispatch) == 24 + 13 * 8);
static_assert(offsetof(DxeServicesTable, process_firmware_volume) == 24 + 16 * 8);
static_assert(sizeof(DxeServicesTable) == 24 + 18 * 8);

}  // namespace kova::efi
