#pragma once
// Storage devices: blocks (Block IO), bytes (Disk IO) and the device's own identification (Disk Info).

#include "platform/efi/base.h"

namespace kova::efi {

struct BlockIoMedia {
  uint32_t media_id;
  bool removable_media;
  bool media_present;
  bool logical_partition;
  bool read_only;
  bool write_caching;
  uint32_t block_size;
  uint32_t io_align;
  Lba last_block;
  // Revision 2 and later.
  Lba lowest_aligned_lba;
  uint32_t logical_blocks_per_physical_block;
  // Revision 3 and later.
  uint32_t optimal_transfer_length_granularity;
};
static_assert(offsetof(BlockIoMedia, block_size) == 12);
static_assert(offsetof(BlockIoMedia, last_block) == 24);
static_assert(sizeof(BlockIoMedia) == 48);

struct BlockIoProtocol {
  static constexpr Guid kGuid = {0x964E5B21, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint64_t revision;
  BlockIoMedia* media;
  Status(EFIAPI* reset)(BlockIoProtocol* self, bool extended_verification);
  Status(EFIAPI* read_blocks)(BlockIoProtocol* self, uint32_t media_id, Lba lba, uint64_t buffer_size, void* buffer);
  Status(EFIAPI* write_blocks)(BlockIoProtocol* self, uint32_t media_id, Lba lba, uint64_t buffer_size,
                               const void* buffer);
  Status(EFIAPI* flush_blocks)(BlockIoProtocol* self);
};
static_assert(sizeof(BlockIoProtocol) == 48);

// The asynchronous form of Block IO: a null token (or one without an event) makes a request blocking.
struct BlockIoToken {
  Event event;
  Status transaction_status;
};

struct BlockIo2Protocol {
  static constexpr Guid kGuid = {0xA77B2472, 0xE282, 0x4E9F, {0xA2, 0x45, 0xC2, 0xC0, 0xE2, 0x7B, 0xBC, 0xC1}};

  BlockIoMedia* media;
  Status(EFIAPI* reset)(BlockIo2Protocol* self, bool extended_verification);
  Status(EFIAPI* read_blocks_ex)(BlockIo2Protocol* self, uint32_t media_id, Lba lba, BlockIoToken* token,
                                 uint64_t buffer_size, void* buffer);
  Status(EFIAPI* write_blocks_ex)(BlockIo2Protocol* self, uint32_t media_id, Lba lba, BlockIoToken* token,
                                  uint64_t buffer_size, const void* buffer);
  Status(EFIAPI* flush_blocks_ex)(BlockIo2Protocol* self, BlockIoToken* token);
};
static_assert(sizeof(BlockIo2Protocol) == 40);

struct DiskIoProtocol {
  static constexpr Guid kGuid = {0xCE345171, 0xBA0B, 0x11D2, {0x8E, 0x4F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint64_t revision;
  Status(EFIAPI* read_disk)(DiskIoProtocol* self, uint32_t media_id, uint64_t offset, uint64_t buffer_size,
                            void* buffer);
  Status(EFIAPI* write_disk)(DiskIoProtocol* self, uint32_t media_id, uint64_t offset, uint64_t buffer_size,
                             const void* buffer);
};
static_assert(sizeof(DiskIoProtocol) == 24);

// The bus a Disk Info instance speaks for, in its `interface` field.
namespace disk_info {
inline constexpr Guid kIde = {0x5E948FE3, 0x26D3, 0x42B5, {0xAF, 0x17, 0x61, 0x02, 0x87, 0x18, 0x8D, 0xEC}};
inline constexpr Guid kScsi = {0x08F74BAA, 0xEA36, 0x41D9, {0x95, 0x21, 0x21, 0xA7, 0x0F, 0x87, 0x80, 0xBC}};
inline constexpr Guid kUsb = {0xCB871572, 0xC11A, 0x47B5, {0xB4, 0x92, 0x67, 0x5E, 0xAF, 0xA7, 0x77, 0x27}};
inline constexpr Guid kAhci = {0x9E498932, 0x4ABC, 0x45AF, {0xA3, 0x4D, 0x02, 0x47, 0x78, 0x7B, 0xE7, 0xC6}};
inline constexpr Guid kNvme = {0x3AB14680, 0x5D3F, 0x4A4D, {0xBC, 0xDC, 0xCC, 0x38, 0x00, 0x18, 0xC7, 0xF7}};
}  // namespace disk_info

struct DiskInfoProtocol {
  static constexpr Guid kGuid = {0xD432A67F, 0x14DC, 0x484B, {0xB3, 0xBB, 0x3F, 0x02, 0x91, 0x84, 0x93, 0x27}};

  Guid interface;
  Status(EFIAPI* inquiry)(DiskInfoProtocol* self, void* inquiry_data, uint32_t* inquiry_data_size);
  // ATA IDENTIFY (512 bytes) for IDE and AHCI, the controller's identify data for NVMe.
  Status(EFIAPI* identify)(DiskInfoProtocol* self, void* identify_data, uint32_t* identify_data_size);
  Status(EFIAPI* sense_data)(DiskInfoProtocol* self, void* sense_data, uint32_t* sense_data_size,
                             uint8_t* sense_data_number);
  // For IDE the channel and device; for AHCI the port and the port multiplier's port.
  Status(EFIAPI* which_ide)(DiskInfoProtocol* self, uint32_t* ide_channel, uint32_t* ide_device);
};
static_assert(offsetof(DiskInfoProtocol, inquiry) == 16);
static_assert(sizeof(DiskInfoProtocol) == 48);

}  // namespace kova::efi
