#pragma once
// The two firmware interfaces that the probe needs before the platform's own declarations of them exist: the
// graphics output and the front end's operation table, of which the probe serves operation 0 only.

#include "platform/efi/base.h"

namespace kova::driver::probe {

struct GraphicsOutputModeInformation {
  uint32_t version;
  uint32_t horizontal_resolution;
  uint32_t vertical_resolution;
  uint32_t pixel_format;
  uint32_t pixel_masks[4];
  uint32_t pixels_per_scan_line;
};
static_assert(sizeof(GraphicsOutputModeInformation) == 36);

struct GraphicsOutputMode {
  uint32_t max_mode;
  uint32_t mode;
  GraphicsOutputModeInformation* info;
  uint64_t size_of_info;
  efi::PhysicalAddress frame_buffer_base;
  uint64_t frame_buffer_size;
};
static_assert(sizeof(GraphicsOutputMode) == 40);

struct GraphicsOutputProtocol {
  static constexpr efi::Guid kGuid{0x9042A9DE, 0x23DC, 0x4A38, {0x96, 0xFB, 0x7A, 0xDE, 0xD0, 0x80, 0x51, 0x6A}};
  static constexpr uint32_t kBltBufferToVideo = 2;

  Status(EFIAPI* query_mode)(GraphicsOutputProtocol* self, uint32_t mode, uint64_t* size_of_info,
                             GraphicsOutputModeInformation** info);
  Status(EFIAPI* set_mode)(GraphicsOutputProtocol* self, uint32_t mode);
  Status(EFIAPI* blt)(GraphicsOutputProtocol* self, void* buffer, uint32_t operation, uint64_t source_x,
                      uint64_t source_y, uint64_t destination_x, uint64_t destination_y, uint64_t width,
                      uint64_t height, uint64_t delta);
  GraphicsOutputMode* mode;
};
static_assert(sizeof(GraphicsOutputProtocol) == 32);

// The firmware's image loader installs this on the image handle when the image carries an HII resource; the
// interface is the package list itself.
struct HiiPackageListHeader {
  static constexpr efi::Guid kProtocolGuid{
      0x6A1EE763, 0xD47A, 0x43B4, {0xAA, 0xBE, 0xEF, 0x1D, 0xE2, 0xAB, 0x56, 0xFC}};

  efi::Guid package_list_guid;
  uint32_t package_length;
};
static_assert(sizeof(HiiPackageListHeader) == 20);

inline constexpr int kPostFrontEndOperations = 18;

struct PostFrontEndProtocol {
  static constexpr efi::Guid kGuid{0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};
  using Operation = Status(EFIAPI*)();
  Operation operations[kPostFrontEndOperations];
};
static_assert(sizeof(PostFrontEndProtocol) == 18 * 8);

}  // namespace kova::driver::probe
