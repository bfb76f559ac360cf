#include "tests/firmware/pointer.h"

#include "tests/firmware/events.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

Pointer& P() { return TestFirmware::Current().pointer(); }

Status EFIAPI ResetAbsolute(efi::AbsolutePointerProtocol*, bool) { return Status::kSuccess; }
Status EFIAPI GetAbsoluteThunk(efi::AbsolutePointerProtocol*, efi::AbsolutePointerState* state) {
  return P().GetAbsolute(state);
}
Status EFIAPI ResetSimple(efi::SimplePointerProtocol*, bool) { return Status::kSuccess; }
Status EFIAPI GetSimpleThunk(efi::SimplePointerProtocol*, efi::SimplePointerState* state) {
  return P().GetSimple(state);
}
void EFIAPI WaitNotify(efi::Event event, void*) { P().CheckWait(event); }

}  // namespace

Pointer::Pointer(Events& events) : events_(events) {
  absolute_mode_ = {0, 0, 0, kMaximum, kMaximum, 0, 0};
  absolute_.reset = ResetAbsolute;
  absolute_.get_state = GetAbsoluteThunk;
  absolute_.mode = &absolute_mode_;
  events_.CreateEvent(efi::kEvtNotifyWait, efi::kTplNotify, WaitNotify, nullptr, nullptr, &absolute_.wait_for_input);
  simple_mode_ = {8, 8, 0, true, true};
  simple_.reset = ResetSimple;
  simple_.get_state = GetSimpleThunk;
  simple_.mode = &simple_mode_;
  events_.CreateEvent(efi::kEvtNotifyWait, efi::kTplNotify, WaitNotify, nullptr, nullptr, &simple_.wait_for_input);
}

Pointer::~Pointer() {
  events_.CloseEvent(absolute_.wait_for_input);
  events_.CloseEvent(simple_.wait_for_input);
}

void Pointer::MoveTo(uint64_t x, uint64_t y, uint32_t buttons) {
  absolute_state_ = {x > kMaximum ? kMaximum : x, y > kMaximum ? kMaximum : y, 0, buttons};
  absolute_changed_ = true;
}

void Pointer::MoveBy(int32_t dx, int32_t dy, bool left, bool right) {
  simple_state_.relative_movement_x += dx;
  simple_state_.relative_movement_y += dy;
  simple_state_.left_button = left;
  simple_state_.right_button = right;
  simple_changed_ = true;
}

Status Pointer::GetAbsolute(efi::AbsolutePointerState* state) {
  if (state == nullptr) return Status::kInvalidParameter;
  if (!absolute_changed_) return Status::kNotReady;
  *state = absolute_state_;
  absolute_changed_ = false;
  return Status::kSuccess;
}

Status Pointer::GetSimple(efi::SimplePointerState* state) {
  if (state == nullptr) return Status::kInvalidParameter;
  if (!simple_changed_) return Status::kNotReady;
  *state = simple_state_;
  simple_state_.relative_movement_x = 0;
  simple_state_.relative_movement_y = 0;
  simple_state_.relative_movement_z = 0;
  simple_changed_ = false;
  return Status::kSuccess;
}

void Pointer::CheckWait(efi::Event event) {
  if ((event == absolute_.wait_for_input && absolute_changed_) ||
      (event == simple_.wait_for_input && simple_changed_)) {
    events_.SignalEvent(event);
  }
}

}  // namespace kova::test
