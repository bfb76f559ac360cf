#pragma once
// The console's pointers: an Absolute Pointer with the USB tablet's range (0 to 0x7FFF) and a Simple Pointer, whose
// state tests set. GetState reports EFI_NOT_READY while nothing changed since the last read, as on the firmware.

#include <cstdint>

#include "platform/efi/pointer.h"

namespace kova::test {

class Events;

class Pointer {
 public:
  static constexpr uint64_t kMaximum = 0x7FFF;

  explicit Pointer(Events& events);
  Pointer(const Pointer&) = delete;
  Pointer& operator=(const Pointer&) = delete;
  ~Pointer();

  efi::AbsolutePointerProtocol* absolute() { return &absolute_; }
  efi::SimplePointerProtocol* simple() { return &simple_; }

  // A tablet position and its buttons (bit 0 is touch or left, bit 1 the alternate or right button).
  void MoveTo(uint64_t x, uint64_t y, uint32_t buttons = 0);
  // A mouse movement; the counts add up until they are read.
  void MoveBy(int32_t dx, int32_t dy, bool left = false, bool right = false);

  Status GetAbsolute(efi::AbsolutePointerState* state);
  Status GetSimple(efi::SimplePointerState* state);
  void CheckWait(efi::Event event);

 private:
  Events& events_;
  efi::AbsolutePointerProtocol absolute_{};
  efi::AbsolutePointerMode absolute_mode_{};
  efi::AbsolutePointerState absolute_state_{};
  bool absolute_changed_ = false;
  efi::SimplePointerProtocol simple_{};
  efi::SimplePointerMode simple_mode_{};
  efi::SimplePointerState simple_state_{};
  bool simple_changed_ = false;
};

}  // namespace kova::test
