#pragma once
// A password question: enter asks for the current password when one is set, then for the new one twice, and stores
// it encoded. A new password whose length is outside the question's limits, a wrong current password or a wrong
// confirmation change nothing.

#include <cstdint>
#include <optional>
#include <string>

#include "engine/text/engine_object.h"

namespace kova::engine {

class PasswordControl : public EngineControl {
 public:
  ~PasswordControl() override;
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  // The whole dialog.
  Status ChangePassword();
  // One masked entry titled with an engine string; EFI_UNSUPPORTED when it was cancelled.
  Result<std::u16string> AskPassword(uint16_t prompt_id);

 private:
  std::u16string edit_text_;
  uint8_t selected_foreground_ = 0;
  uint8_t selected_background_ = 0;
};

}  // namespace kova::engine
