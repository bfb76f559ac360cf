#include "gui/session/pointer_device.h"

#include <algorithm>

#include "gui/session/hosted_window.h"
#include "platform/protocol.h"

namespace kova::gui {

using Code = efi::PointerStateCode;

CServicePointer::CServicePointer(efi::PointerServiceProtocol* service, uint32_t width, uint32_t height)
    : service_(service), width_(width), height_(height) {
  if (service_ == nullptr) return;
  (void)service_->poll(service_);
  uint32_t buttons = 0;
  (void)service_->get_position(service_, &last_x_, &last_y_, &buttons);
  Code code = Code::kNone;
  (void)service_->get_state(service_, &code);
  last_code_ = static_cast<uint32_t>(code);
}

Status CServicePointer::ReadState(toolkit::PointerState& state) {
  if (service_ == nullptr) return static_cast<Status>(~uint64_t{0});
  (void)service_->poll(service_);
  int32_t x = 0, y = 0;
  uint32_t buttons = 0;
  if (IsError(service_->get_position(service_, &x, &y, &buttons))) return Status::kNotReady;
  // Inside the hosted window the buttons belong to the window's module, which reads their events through the
  // pointer it is handed: they are left to it, a press and its release that came in the same pass included. Setup
  // only moves its pointer there.
  if (HostedWindowHitTest(x, y)) {
    if (x == last_x_ && y == last_y_) return Status::kNotReady;
    last_x_ = x, last_y_ = y;
    state = toolkit::PointerState{};
    state.x = static_cast<uint32_t>(std::clamp<int32_t>(x, 0, static_cast<int32_t>(width_) - 1));
    state.y = static_cast<uint32_t>(std::clamp<int32_t>(y, 0, static_cast<int32_t>(height_) - 1));
    return Status::kSuccess;
  }
  Code code = Code::kNone;
  (void)service_->get_state(service_, &code);
  const auto raw = static_cast<uint32_t>(code);
  if (x == last_x_ && y == last_y_ && raw == last_code_) return Status::kNotReady;
  last_x_ = x, last_y_ = y, last_code_ = raw;
  state = toolkit::PointerState{};
  state.x = static_cast<uint32_t>(std::clamp<int32_t>(x, 0, static_cast<int32_t>(width_) - 1));
  state.y = static_cast<uint32_t>(std::clamp<int32_t>(y, 0, static_cast<int32_t>(height_) - 1));
  state.left = code == Code::kLeftButton;
  state.right = code == Code::kRightButton;
  state.third = code == Code::kThirdButton;
  state.wheel_up = code == Code::kWheelUp;
  state.wheel_down = code == Code::kWheelDown;
  return Status::kSuccess;
}

void CServicePointer::PerPass() {
  if (service_ != nullptr) (void)service_->per_pass(service_);
}

bool PointerServiceBusy() {
  auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
  return pointer != nullptr && pointer->is_busy != nullptr && pointer->is_busy(pointer);
}

}  // namespace kova::gui
