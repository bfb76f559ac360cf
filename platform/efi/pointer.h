#pragma once
// Pointing devices: the relative one (mice) and the absolute one (tablets, touch screens).

#include "platform/efi/base.h"

namespace kova::efi {

struct SimplePointerState {
  int32_t relative_movement_x;
  int32_t relative_movement_y;
  int32_t relative_movement_z;
  bool left_button;
  bool right_button;
};
static_assert(sizeof(SimplePointerState) == 16);

// Resolutions are counts per millimetre; 0 means the axis is absent.
struct SimplePointerMode {
  uint64_t resolution_x;
  uint64_t resolution_y;
  uint64_t resolution_z;
  bool left_button;
  bool right_button;
};
static_assert(sizeof(SimplePointerMode) == 32);

struct SimplePointerProtocol {
  static constexpr Guid kGuid = {0x31878C87, 0x0B75, 0x11D3, {0x9A, 0x16, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

  Status(EFIAPI* reset)(SimplePointerProtocol* self, bool extended_verification);
  Status(EFIAPI* get_state)(SimplePointerProtocol* self, SimplePointerState* state);
  Event wait_for_input;
  SimplePointerMode* mode;
};
static_assert(sizeof(SimplePointerProtocol) == 32);

inline constexpr uint32_t kAbsolutePointerSupportsAltActive = 0x01;
inline constexpr uint32_t kAbsolutePointerSupportsPressureAsZ = 0x02;

struct AbsolutePointerMode {
  uint64_t absolute_min_x;
  uint64_t absolute_min_y;
  uint64_t absolute_min_z;
  uint64_t absolute_max_x;
  uint64_t absolute_max_y;
  uint64_t absolute_max_z;
  uint32_t attributes;
};
static_assert(sizeof(AbsolutePointerMode) == 56);

inline constexpr uint32_t kAbsolutePointerTouchActive = 0x01;
inline constexpr uint32_t kAbsolutePointerAltActive = 0x02;

struct AbsolutePointerState {
  uint64_t current_x;
  uint64_t current_y;
  uint64_t current_z;
  uint32_t active_buttons;
};
static_assert(sizeof(AbsolutePointerState) == 32);

struct AbsolutePointerProtocol {
  static constexpr Guid kGuid = {0x8D59D32B, 0xC655, 0x4AE9, {0x9B, 0x15, 0xF2, 0x59, 0x04, 0x99, 0x2A, 0x43}};

  Status(EFIAPI* reset)(AbsolutePointerProtocol* self, bool extended_verification);
  Status(EFIAPI* get_state)(AbsolutePointerProtocol* self, AbsolutePointerState* state);
  Event wait_for_input;
  AbsolutePointerMode* mode;
};
static_assert(sizeof(AbsolutePointerProtocol) == 32);

}  // namespace kova::efi
