#pragma once
// The platform SATA driver's controller interface: the devices it found, each with its IDENTIFY data, and a
// non-data ATA command. Only the parts that the setup browser reads are named; the rest belongs to the SATA driver.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

struct SataListLink {
  SataListLink* forward;
  SataListLink* back;
};

// One device of the controller, linked into the interface's device list through `link`.
struct SataDeviceRecord {
  static constexpr size_t kIdentifyWords = 256;

  uint8_t reserved1[35];
  uint8_t identify_data[kIdentifyWords * 2];  // ATA IDENTIFY DEVICE, little-endian words, unaligned
  uint8_t reserved2[373];
  SataListLink link;

  uint16_t IdentifyWord(size_t index) const {
    return static_cast<uint16_t>(identify_data[2 * index] | identify_data[2 * index + 1] << 8);
  }
};
static_assert(offsetof(SataDeviceRecord, identify_data) == 35);
static_assert(offsetof(SataDeviceRecord, link) == 920);

// The task-file registers of one ATA command.
struct SataCommandBlock {
  uint8_t reserved1[12];
  uint8_t features;
  uint8_t reserved2;
  uint8_t sector_count[2];  // little-endian, unaligned
  uint8_t reserved3[7];
  uint8_t command;
  uint8_t reserved4[25];

  void SetSectorCount(uint16_t count) {
    sector_count[0] = static_cast<uint8_t>(count);
    sector_count[1] = static_cast<uint8_t>(count >> 8);
  }
};
static_assert(sizeof(SataCommandBlock) == 49);
static_assert(offsetof(SataCommandBlock, features) == 12 && offsetof(SataCommandBlock, sector_count) == 14);
static_assert(offsetof(SataCommandBlock, command) == 23);

struct SataControllerInterface {
  static constexpr efi::Guid kGuid = {0xB2FA4764, 0x3B6E, 0x43D3, {0x91, 0xDF, 0x87, 0xD1, 0x5A, 0x3E, 0x56, 0x68}};

  uint8_t reserved1[88];
  SataListLink devices;  // the head of the device list
  uint8_t reserved2[72];
  efi::Status(EFIAPI* non_data_command)(SataControllerInterface* self, SataDeviceRecord* device,
                                        SataCommandBlock* command);
};
static_assert(offsetof(SataControllerInterface, devices) == 88);
static_assert(offsetof(SataControllerInterface, non_data_command) == 176);

}  // namespace kova::board
