#pragma once
// The board's pointer service: the mouse or tablet in screen coordinates, with the last button event as one code.
// Graphical setup requires it and calls its per-pass operation once in every pass of its main loop.

#include <cstddef>

#include "platform/efi/base.h"

namespace kova::efi {

// What the state query reports: the last button event.
enum class PointerStateCode : uint32_t {
  kNone = 0,
  kRightButton = 1,
  kThirdButton = 4,
  kLeftButton = 6,
  kWheelUp = 7,
  kWheelDown = 10,
};

enum class PointerMode : uint32_t { kOff = 0, kTracking = 3 };
enum class PointerVisibility : uint32_t { kHidden = 0, kShown = 2 };

struct PointerServiceProtocol {
  static constexpr Guid kGuid = {0xC7A7030C, 0xC3D8, 0x45EE, {0xBE, 0xD9, 0x5D, 0x9E, 0x76, 0x76, 0x29, 0x53}};

  using Unused = Status(EFIAPI*)(PointerServiceProtocol* self);

  Unused reserved0;
  // Takes in what the device reported since the last call; called before each position read.
  Status(EFIAPI* poll)(PointerServiceProtocol* self);
  Status(EFIAPI* set_range)(PointerServiceProtocol* self, int32_t left, int32_t top, int32_t right, int32_t bottom);
  Status(EFIAPI* restart)(PointerServiceProtocol* self);
  Status(EFIAPI* stop)(PointerServiceProtocol* self);
  Unused reserved5;
  // The position inside the range and the buttons held (bit 0 left, bit 1 right, bit 2 third).
  Status(EFIAPI* get_position)(PointerServiceProtocol* self, int32_t* x, int32_t* y, uint32_t* buttons);
  Unused reserved7;
  Status(EFIAPI* set_mode)(PointerServiceProtocol* self, PointerMode mode);
  Status(EFIAPI* get_state)(PointerServiceProtocol* self, PointerStateCode* code);
  Unused reserved10;
  Unused reserved11;
  // Forgets what was reported and not yet read.
  Status(EFIAPI* release)(PointerServiceProtocol* self);
  Unused reserved13;
  Unused reserved14;
  Unused reserved15;
  Status(EFIAPI* set_visibility)(PointerServiceProtocol* self, PointerVisibility visibility);
  Unused reserved17;
  Unused reserved18;
  // True while a drag is in progress (a button held since the pointer last moved).
  bool(EFIAPI* is_busy)(PointerServiceProtocol* self);
  // The service's own work, once in each pass of graphical setup's main loop.
  Status(EFIAPI* per_pass)(PointerServiceProtocol* self);
};
static_assert(offsetof(PointerServiceProtocol, poll) == 0x08 && offsetof(PointerServiceProtocol, set_range) == 0x10 &&
              offsetof(PointerServiceProtocol, restart) == 0x18 && offsetof(PointerServiceProtocol, stop) == 0x20 &&
              offsetof(PointerServiceProtocol, get_position) == 0x30 &&
              offsetof(PointerServiceProtocol, set_mode) == 0x40 &&
              offsetof(PointerServiceProtocol, get_state) == 0x48 &&
              offsetof(PointerServiceProtocol, release) == 0x60 &&
              offsetof(PointerServiceProtocol, set_visibility) == 0x80 &&
              offsetof(PointerServiceProtocol, is_busy) == 0x98 && offsetof(PointerServiceProtocol, per_pass) == 0xA0);

}  // namespace kova::efi
