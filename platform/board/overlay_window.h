#pragma once
// The overlay window service: a board module's own small window over the setup screen. The setup hands it a
// graphics output to draw through and, while the pointer is inside the window, the pointer service to read; the
// window never writes to the screen itself. Only the members that the setup calls are named.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/pointer_service.h"

namespace kova::board {

// What the window is for while it is shown.
enum class OverlayMode : uint8_t { kReleased = 0, kDecimal = 1, kText = 3 };

struct OverlayWindowProtocol {
  static constexpr efi::Guid kGuid = {0x96FD60F3, 0x0BC8, 0x4A11, {0x84, 0xF1, 0x2E, 0xB1, 0xCB, 0x5B, 0xA5, 0xA3}};

  Status(EFIAPI* start)();
  uint64_t reserved1[2];
  Status(EFIAPI* activate)();
  Status(EFIAPI* deactivate)();
  uint64_t reserved2[2];
  Status(EFIAPI* set_mode)(OverlayMode mode);
  Status(EFIAPI* get_size)(uint32_t* width, uint32_t* height);
  Status(EFIAPI* move)(uint32_t window, uint32_t top, uint32_t left);
  Status(EFIAPI* get_position)(uint32_t window, uint32_t* top, uint32_t* left);
  // The pointer service to read while the pointer is inside the window; null while it is outside.
  Status(EFIAPI* set_pointer)(efi::PointerServiceProtocol* pointer);
  uint8_t active;
  uint8_t reserved3[7];
  Status(EFIAPI* stop)();
  Status(EFIAPI* register_output)(efi::GraphicsOutputProtocol* output, uint8_t enable);
  uint64_t reserved4;
  // Copies the window's image, width x height pixels, into the caller's buffer.
  Status(EFIAPI* copy_image)(efi::BltPixel* buffer);
};
static_assert(offsetof(OverlayWindowProtocol, activate) == 0x18 && offsetof(OverlayWindowProtocol, set_mode) == 0x38 &&
              offsetof(OverlayWindowProtocol, get_size) == 0x40 && offsetof(OverlayWindowProtocol, move) == 0x48 &&
              offsetof(OverlayWindowProtocol, get_position) == 0x50 &&
              offsetof(OverlayWindowProtocol, set_pointer) == 0x58 && offsetof(OverlayWindowProtocol, active) == 0x60 &&
              offsetof(OverlayWindowProtocol, stop) == 0x68 &&
              offsetof(OverlayWindowProtocol, register_output) == 0x70 &&
              offsetof(OverlayWindowProtocol, copy_image) == 0x80);

}  // namespace kova::board
