#pragma once
// The toolkit's pointer device over the firmware's pointer service: the position and the last button event, and
// the service's own per-pass work.

#include <cstdint>

#include "platform/efi/pointer_service.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui {

class CServicePointer final : public toolkit::CPointerDevice {
 public:
  CServicePointer(efi::PointerServiceProtocol* service, uint32_t width, uint32_t height);

  // EFI_NOT_READY when neither the position nor the button event changed; all bits set without a service.
  Status ReadState(toolkit::PointerState& state) override;
  void PerPass() override;

 private:
  efi::PointerServiceProtocol* service_;
  uint32_t last_code_ = 0;
  int32_t last_x_ = 0;
  int32_t last_y_ = 0;
  uint32_t width_;
  uint32_t height_;
};

// The firmware pointer service's busy query (true while it is dragging, for one); false without the service.
bool PointerServiceBusy();

}  // namespace kova::gui
