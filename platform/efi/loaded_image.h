#pragma once
// What the firmware tells an image about itself: where it came from, its load options and its memory.

#include "platform/efi/system_table.h"

namespace kova::efi {

struct LoadedImageProtocol {
  static constexpr Guid kGuid = {0x5B1B31A1, 0x9562, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
  static constexpr uint32_t kRevision = 0x1000;

  uint32_t revision;
  Handle parent_handle;
  SystemTable* system_table;
  Handle device_handle;
  DevicePathProtocol* file_path;
  void* reserved;
  uint32_t load_options_size;
  void* load_options;
  void* image_base;
  uint64_t image_size;
  MemoryType image_code_type;
  MemoryType image_data_type;
  Status(EFIAPI* unload)(Handle image_handle);
};
static_assert(offsetof(LoadedImageProtocol, device_handle) == 24);
static_assert(offsetof(LoadedImageProtocol, load_options_size) == 48);
static_assert(offsetof(LoadedImageProtocol, image_base) == 64);
static_assert(offsetof(LoadedImageProtocol, unload) == 88);
static_assert(sizeof(LoadedImageProtocol) == 96);

// The full device path of the image file, installed beside the loaded image.
struct LoadedImageDevicePathProtocol {
  static constexpr Guid kGuid = {0xBC62157E, 0x3E33, 0x4FEC, {0x99, 0x20, 0x2D, 0x3B, 0x36, 0xD7, 0x50, 0xDF}};
};

}  // namespace kova::efi
