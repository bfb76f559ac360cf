#pragma once
// The graphics console: display modes, the frame buffer and block transfers; and the display's EDID.

#include "platform/efi/base.h"

namespace kova::efi {

enum class PixelFormat : uint32_t {
  kRedGreenBlueReserved8BitPerColor = 0,
  kBlueGreenRedReserved8BitPerColor = 1,
  kBitMask = 2,
  kBltOnly = 3,
};

struct PixelBitmask {
  uint32_t red_mask;
  uint32_t green_mask;
  uint32_t blue_mask;
  uint32_t reserved_mask;
};
static_assert(sizeof(PixelBitmask) == 16);

struct GraphicsOutputModeInformation {
  uint32_t version;
  uint32_t horizontal_resolution;
  uint32_t vertical_resolution;
  PixelFormat pixel_format;
  PixelBitmask pixel_information;
  uint32_t pixels_per_scan_line;
};
static_assert(sizeof(GraphicsOutputModeInformation) == 36);

struct GraphicsOutputMode {
  uint32_t max_mode;
  uint32_t mode;
  GraphicsOutputModeInformation* info;
  uint64_t size_of_info;
  PhysicalAddress frame_buffer_base;
  uint64_t frame_buffer_size;
};
static_assert(sizeof(GraphicsOutputMode) == 40);

// One pixel of a block transfer, in memory order blue, green, red.
struct BltPixel {
  uint8_t blue;
  uint8_t green;
  uint8_t red;
  uint8_t reserved;

  friend constexpr bool operator==(const BltPixel&, const BltPixel&) = default;
};
static_assert(sizeof(BltPixel) == 4);

enum class BltOperation : uint32_t {
  kVideoFill = 0,  // the first pixel of the buffer fills the video rectangle
  kVideoToBltBuffer = 1,
  kBufferToVideo = 2,
  kVideoToVideo = 3,
};

struct GraphicsOutputProtocol {
  static constexpr Guid kGuid = {0x9042A9DE, 0x23DC, 0x4A38, {0x96, 0xFB, 0x7A, 0xDE, 0xD0, 0x80, 0x51, 0x6A}};

  Status(EFIAPI* query_mode)(GraphicsOutputProtocol* self, uint32_t mode_number, uint64_t* size_of_info,
                             GraphicsOutputModeInformation** info);
  Status(EFIAPI* set_mode)(GraphicsOutputProtocol* self, uint32_t mode_number);
  // Delta is the buffer's row length in bytes, 0 when the rows are exactly `width` pixels.
  Status(EFIAPI* blt)(GraphicsOutputProtocol* self, BltPixel* blt_buffer, BltOperation blt_operation, uint64_t source_x,
                      uint64_t source_y, uint64_t destination_x, uint64_t destination_y, uint64_t width,
                      uint64_t height, uint64_t delta);
  GraphicsOutputMode* mode;
};
static_assert(sizeof(GraphicsOutputProtocol) == 32);

// The EDID read from the display, and the one in effect (an override may replace it).
struct EdidDiscoveredProtocol {
  static constexpr Guid kGuid = {0x1C0C34F6, 0xD380, 0x41FA, {0xA0, 0x49, 0x8A, 0xD0, 0x6C, 0x1A, 0x66, 0xAA}};

  uint32_t size_of_edid;
  uint8_t* edid;
};
static_assert(sizeof(EdidDiscoveredProtocol) == 16);

struct EdidActiveProtocol {
  static constexpr Guid kGuid = {0xBD8C1056, 0x9F36, 0x44EC, {0x92, 0xA8, 0xA6, 0x33, 0x7F, 0x81, 0x79, 0x86}};

  uint32_t size_of_edid;
  uint8_t* edid;
};
static_assert(sizeof(EdidActiveProtocol) == 16);

// The bytes of an EDID block that say whether the preferred timing is the display's native format, and that timing's
// active width and height (the low eight bits of each, and its top four bits in the upper nibble of a shared byte).
namespace edid {
inline constexpr size_t kFeatureSupport = 24;
inline constexpr uint8_t kPreferredTimingIsNative = 0x02;
inline constexpr size_t kHorizontalActiveLow = 56;
inline constexpr size_t kHorizontalActiveHigh = 58;
inline constexpr size_t kVerticalActiveLow = 59;
inline constexpr size_t kVerticalActiveHigh = 61;
}  // namespace edid

}  // namespace kova::efi
