#pragma once
// A multi-line text: the title of a form or subtitle statement, a message box's message, and the texts of the
// text-mode page's frames. In the help frame it scrolls with the keys k and m; it can re-read its text on a
// refresh interval.

#include <cstdint>
#include <string>

#include "engine/text/engine_object.h"
#include "engine/text/text_screen.h"

namespace kova::engine {

class SubtitleControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetHandler(NotifyHandler handler, ControlNotice* cookie) override;
  Status SetFocus(bool focus) override;
  Status SetSize(uint16_t width, uint16_t height) override;
  // The lines at the width (with a frame: the frame's width less its margins).
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  // 0 centred, 1 left, 2 right; EFI_INVALID_PARAMETER above.
  Status SetAlignment(uint8_t alignment);
  Alignment alignment() const { return alignment_; }
  uint16_t scroll_offset() const { return scroll_offset_; }

  // The text that the control shows: its statement's title, in its package list.
  std::optional<std::u16string> Text() const;

 private:
  bool scrolls() const { return frame_kind_ == kHelpFrameKind; }
  uint8_t refresh_interval() const;

  std::u16string blank_line_;
  Alignment alignment_ = Alignment::kLeft;
  uint16_t drawn_lines_ = 0;
  uint16_t scroll_offset_ = 0;
  uint8_t refresh_countdown_ = 0;
};

// The frame margins that a subtitle leaves (the layout margin and one column each side).
inline constexpr uint16_t kSubtitleFrameMargin = 2 + 2;

}  // namespace kova::engine
