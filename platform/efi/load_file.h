#pragma once
// Devices that produce a boot image themselves (network boot, for one). Load File 2 has the same shape and is never
// used for booting.

#include "platform/efi/device_path.h"

namespace kova::efi {

struct LoadFileProtocol {
  static constexpr Guid kGuid = {0x56EC3091, 0x954C, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  Status(EFIAPI* load_file)(LoadFileProtocol* self, DevicePathProtocol* file_path, bool boot_policy,
                            uint64_t* buffer_size, void* buffer);
};
static_assert(sizeof(LoadFileProtocol) == 8);

struct LoadFile2Protocol {
  static constexpr Guid kGuid = {0x4006C0C1, 0xFCB3, 0x403E, {0x99, 0x6D, 0x4A, 0x6C, 0x87, 0x24, 0xE0, 0x6D}};

  Status(EFIAPI* load_file)(LoadFile2Protocol* self, DevicePathProtocol* file_path, bool boot_policy,
                            uint64_t* buffer_size, void* buffer);
};
static_assert(sizeof(LoadFile2Protocol) == 8);

}  // namespace kova::efi
