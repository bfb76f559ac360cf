#pragma once
// Firmware volumes: files and sections by GUID (Firmware Volume 2), and the raw blocks beneath (Firmware Volume
// Block).

#include "platform/efi/ffs.h"

namespace kova::efi {

using FvAttributes = uint64_t;
using FvFileAttributes = uint32_t;
using FvWritePolicy = uint32_t;

inline constexpr FvFileAttributes kFvFileAttribAlignment = 0x0000001F;
inline constexpr FvFileAttributes kFvFileAttribFixed = 0x00000100;
inline constexpr FvFileAttributes kFvFileAttribMemoryMapped = 0x00000200;

inline constexpr FvWritePolicy kFvUnreliableWrite = 0x00000000;
inline constexpr FvWritePolicy kFvReliableWrite = 0x00000001;

struct FvWriteFileData {
  Guid* name_guid;
  uint8_t type;
  FvFileAttributes file_attributes;
  void* buffer;
  uint32_t buffer_size;
};
static_assert(sizeof(FvWriteFileData) == 32);

struct FirmwareVolume2Protocol {
  static constexpr Guid kGuid = {0x220E73B6, 0x6BDB, 0x4413, {0x84, 0x05, 0xB9, 0x74, 0xB1, 0x08, 0x61, 0x9A}};

  Status(EFIAPI* get_volume_attributes)(const FirmwareVolume2Protocol* self, FvAttributes* fv_attributes);
  Status(EFIAPI* set_volume_attributes)(const FirmwareVolume2Protocol* self, FvAttributes* fv_attributes);
  // Files and sections are read into pool memory that the firmware allocates when *buffer is null; the caller frees
  // it.
  Status(EFIAPI* read_file)(const FirmwareVolume2Protocol* self, const Guid* name_guid, void** buffer,
                            uint64_t* buffer_size, uint8_t* found_type, FvFileAttributes* file_attributes,
                            uint32_t* authentication_status);
  Status(EFIAPI* read_section)(const FirmwareVolume2Protocol* self, const Guid* name_guid, uint8_t section_type,
                               uint64_t section_instance, void** buffer, uint64_t* buffer_size,
                               uint32_t* authentication_status);
  Status(EFIAPI* write_file)(const FirmwareVolume2Protocol* self, uint32_t number_of_files, FvWritePolicy write_policy,
                             FvWriteFileData* file_data);
  // The key (key_size bytes, zeroed to start) keeps the place; *file_type kAll asks for every file.
  Status(EFIAPI* get_next_file)(const FirmwareVolume2Protocol* self, void* key, uint8_t* file_type, Guid* name_guid,
                                FvFileAttributes* attributes, uint64_t* size);
  uint32_t key_size;
  Handle parent_handle;
  Status(EFIAPI* get_info)(const FirmwareVolume2Protocol* self, const Guid* information_type, uint64_t* buffer_size,
                           void* buffer);
  Status(EFIAPI* set_info)(const FirmwareVolume2Protocol* self, const Guid* information_type, uint64_t buffer_size,
                           const void* buffer);
};
static_assert(offsetof(FirmwareVolume2Protocol, key_size) == 48);
static_assert(offsetof(FirmwareVolume2Protocol, parent_handle) == 56);
static_assert(sizeof(FirmwareVolume2Protocol) == 80);

// Ends the block ranges that erase_blocks takes.
inline constexpr Lba kLbaListTerminator = 0xFFFFFFFFFFFFFFFF;

struct FirmwareVolumeBlockProtocol {
  static constexpr Guid kGuid = {0x8F644FA9, 0xE850, 0x4DB1, {0x9C, 0xE2, 0x0B, 0x44, 0x69, 0x8E, 0x8D, 0xA4}};

  Status(EFIAPI* get_attributes)(const FirmwareVolumeBlockProtocol* self, FvAttributes* attributes);
  Status(EFIAPI* set_attributes)(const FirmwareVolumeBlockProtocol* self, FvAttributes* attributes);
  Status(EFIAPI* get_physical_address)(const FirmwareVolumeBlockProtocol* self, PhysicalAddress* address);
  Status(EFIAPI* get_block_size)(const FirmwareVolumeBlockProtocol* self, Lba lba, uint64_t* block_size,
                                 uint64_t* number_of_blocks);
  Status(EFIAPI* read)(const FirmwareVolumeBlockProtocol* self, Lba lba, uint64_t offset, uint64_t* num_bytes,
                       uint8_t* buffer);
  Status(EFIAPI* write)(const FirmwareVolumeBlockProtocol* self, Lba lba, uint64_t offset, uint64_t* num_bytes,
                        uint8_t* buffer);
  // Pairs of (Lba start, uint64_t count), ended by kLbaListTerminator.
  Status(EFIAPI* erase_blocks)(const FirmwareVolumeBlockProtocol* self, ...);
  Handle parent_handle;
};
static_assert(sizeof(FirmwareVolumeBlockProtocol) == 64);

}  // namespace kova::efi
