#pragma once
// A text question: its prompt and current value, edited in a popup; a value whose length is outside the
// question's limits is refused with "Invalid Input Range" and the old value stays.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "engine/text/edit_popup.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

// Runs an edit popup until enter or escape, reading from the shared reader (made for the run when there is none),
// with the console's cursor after the entry. 0 when the entry was confirmed, 1 when it was cancelled.
uint8_t RunStringEditPopup(EditPopup& popup);

// A copy of a question opcode (at most 64 bytes) whose prompt names another string, for a popup's title.
struct RetitledOpcode {
  std::array<uint8_t, 64> bytes{};
  ControlRecord record;
};
// The record points into `out`, which must outlive the popup.
void Retitle(const ControlRecord& question, HiiHandleValue title_handle, uint16_t title_id, RetitledOpcode& out);

class StringControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  // Edits `text` in a popup titled with `prompt_id`; the popup's status when it could not be opened.
  Status StringEdit(uint16_t prompt_id, std::u16string& text);
  std::u16string CurrentValue() const;

 private:
  Status WriteValue(std::u16string_view text);

  uint8_t highlight_foreground_ = 0;
  uint8_t highlight_background_ = 0;
  std::u16string value_;
  uint16_t length_ = 0;
  uint8_t focused_prompt_ = 0;
  uint8_t normal_prompt_ = 0;
  uint8_t refresh_countdown_ = 0;
};

}  // namespace kova::engine
