#pragma once
// PCI: one function's configuration space, BARs and DMA (PCI IO), and a whole root bridge's buses (Root Bridge IO).

#include "platform/efi/base.h"

namespace kova::efi {

enum class PciIoWidth : uint32_t {
  kUint8 = 0,
  kUint16 = 1,
  kUint32 = 2,
  kUint64 = 3,
  kFifoUint8 = 4,
  kFifoUint16 = 5,
  kFifoUint32 = 6,
  kFifoUint64 = 7,
  kFillUint8 = 8,
  kFillUint16 = 9,
  kFillUint32 = 10,
  kFillUint64 = 11,
};

enum class PciIoOperation : uint32_t {
  kBusMasterRead = 0,
  kBusMasterWrite = 1,
  kBusMasterCommonBuffer = 2,
};

enum class PciIoAttributeOperation : uint32_t { kGet = 0, kSet = 1, kEnable = 2, kDisable = 3, kSupported = 4 };

inline constexpr uint64_t kPciIoAttributeIo = 0x0100;
inline constexpr uint64_t kPciIoAttributeMemory = 0x0200;
inline constexpr uint64_t kPciIoAttributeBusMaster = 0x0400;

// Offsets and sizes in a function's configuration space.
inline constexpr uint32_t kPciVendorIdOffset = 0x00;
inline constexpr uint32_t kPciCommandOffset = 0x04;
inline constexpr uint32_t kPciClassCodeOffset = 0x09;  // programming interface, subclass, base class
inline constexpr uint32_t kPciHeaderTypeOffset = 0x0E;
inline constexpr uint32_t kPciSubsystemVendorIdOffset = 0x2C;

struct PciIoProtocol;

struct PciIoAccess {
  Status(EFIAPI* read)(PciIoProtocol* self, PciIoWidth width, uint8_t bar_index, uint64_t offset, uint64_t count,
                       void* buffer);
  Status(EFIAPI* write)(PciIoProtocol* self, PciIoWidth width, uint8_t bar_index, uint64_t offset, uint64_t count,
                        void* buffer);
};

struct PciIoConfigAccess {
  Status(EFIAPI* read)(PciIoProtocol* self, PciIoWidth width, uint32_t offset, uint64_t count, void* buffer);
  Status(EFIAPI* write)(PciIoProtocol* self, PciIoWidth width, uint32_t offset, uint64_t count, void* buffer);
};

struct PciIoProtocol {
  static constexpr Guid kGuid = {0x4CF5B200, 0x68B8, 0x4CA5, {0x9E, 0xEC, 0xB2, 0x3E, 0x3F, 0x50, 0x02, 0x9A}};

  Status(EFIAPI* poll_mem)(PciIoProtocol* self, PciIoWidth width, uint8_t bar_index, uint64_t offset, uint64_t mask,
                           uint64_t value, uint64_t delay, uint64_t* result);
  Status(EFIAPI* poll_io)(PciIoProtocol* self, PciIoWidth width, uint8_t bar_index, uint64_t offset, uint64_t mask,
                          uint64_t value, uint64_t delay, uint64_t* result);
  PciIoAccess mem;
  PciIoAccess io;
  PciIoConfigAccess pci;
  Status(EFIAPI* copy_mem)(PciIoProtocol* self, PciIoWidth width, uint8_t dest_bar_index, uint64_t dest_offset,
                           uint8_t src_bar_index, uint64_t src_offset, uint64_t count);
  Status(EFIAPI* map)(PciIoProtocol* self, PciIoOperation operation, void* host_address, uint64_t* number_of_bytes,
                      PhysicalAddress* device_address, void** mapping);
  Status(EFIAPI* unmap)(PciIoProtocol* self, void* mapping);
  Status(EFIAPI* allocate_buffer)(PciIoProtocol* self, AllocateType type, MemoryType memory_type, uint64_t pages,
                                  void** host_address, uint64_t attributes);
  Status(EFIAPI* free_buffer)(PciIoProtocol* self, uint64_t pages, void* host_address);
  Status(EFIAPI* flush)(PciIoProtocol* self);
  Status(EFIAPI* get_location)(PciIoProtocol* self, uint64_t* segment_number, uint64_t* bus_number,
                               uint64_t* device_number, uint64_t* function_number);
  Status(EFIAPI* attributes)(PciIoProtocol* self, PciIoAttributeOperation operation, uint64_t attributes,
                             uint64_t* result);
  Status(EFIAPI* get_bar_attributes)(PciIoProtocol* self, uint8_t bar_index, uint64_t* supports, void** resources);
  Status(EFIAPI* set_bar_attributes)(PciIoProtocol* self, uint64_t attributes, uint8_t bar_index, uint64_t* offset,
                                     uint64_t* length);
  uint64_t rom_size;
  void* rom_image;
};
static_assert(offsetof(PciIoProtocol, pci) == 48);
static_assert(offsetof(PciIoProtocol, get_location) == 112);
static_assert(sizeof(PciIoProtocol) == 160);

// A configuration-space address for the root bridge: register, function, device and bus; registers above 0xFF go
// in the upper word.
constexpr uint64_t PciRootBridgeAddress(uint8_t bus, uint8_t device, uint8_t function, uint32_t reg) {
  const uint64_t address =
      static_cast<uint64_t>(bus) << 24 | static_cast<uint64_t>(device) << 16 | static_cast<uint64_t>(function) << 8;
  return reg > 0xFF ? address | static_cast<uint64_t>(reg) << 32 : address | reg;
}

struct PciRootBridgeIoProtocol;

struct PciRootBridgeIoAccess {
  Status(EFIAPI* read)(PciRootBridgeIoProtocol* self, PciIoWidth width, uint64_t address, uint64_t count, void* buffer);
  Status(EFIAPI* write)(PciRootBridgeIoProtocol* self, PciIoWidth width, uint64_t address, uint64_t count,
                        void* buffer);
};

struct PciRootBridgeIoProtocol {
  static constexpr Guid kGuid = {0x2F707EBB, 0x4A1A, 0x11D4, {0x9A, 0x38, 0x00, 0x80, 0xC7, 0x3C, 0x88, 0x81}};

  Handle parent_handle;
  Status(EFIAPI* poll_mem)(PciRootBridgeIoProtocol* self, PciIoWidth width, uint64_t address, uint64_t mask,
                           uint64_t value, uint64_t delay, uint64_t* result);
  Status(EFIAPI* poll_io)(PciRootBridgeIoProtocol* self, PciIoWidth width, uint64_t address, uint64_t mask,
                          uint64_t value, uint64_t delay, uint64_t* result);
  PciRootBridgeIoAccess mem;
  PciRootBridgeIoAccess io;
  PciRootBridgeIoAccess pci;
  Status(EFIAPI* copy_mem)(PciRootBridgeIoProtocol* self, PciIoWidth width, uint64_t destination_address,
                           uint64_t source_address, uint64_t count);
  Status(EFIAPI* map)(PciRootBridgeIoProtocol* self, PciIoOperation operation, void* host_address,
                      uint64_t* number_of_bytes, PhysicalAddress* device_address, void** mapping);
  Status(EFIAPI* unmap)(PciRootBridgeIoProtocol* self, void* mapping);
  Status(EFIAPI* allocate_buffer)(PciRootBridgeIoProtocol* self, AllocateType type, MemoryType memory_type,
                                  uint64_t pages, void** host_address, uint64_t attributes);
  Status(EFIAPI* free_buffer)(PciRootBridgeIoProtocol* self, uint64_t pages, void* host_address);
  Status(EFIAPI* flush)(PciRootBridgeIoProtocol* self);
  Status(EFIAPI* get_attributes)(PciRootBridgeIoProtocol* self, uint64_t* supports, uint64_t* attributes);
  Status(EFIAPI* set_attributes)(PciRootBridgeIoProtocol* self, uint64_t attributes, uint64_t* resource_base,
                                 uint64_t* resource_length);
  Status(EFIAPI* configuration)(PciRootBridgeIoProtocol* self, void** resources);
  uint32_t segment_number;
};
static_assert(offsetof(PciRootBridgeIoProtocol, pci) == 56);
static_assert(offsetof(PciRootBridgeIoProtocol, segment_number) == 144);
static_assert(sizeof(PciRootBridgeIoProtocol) == 152);

}  // namespace kova::efi
