#pragma once
// The text-mode statements: a plain label (also the fixed exit entries), a reset button that loads its page's
// defaults, a text with its second text beside it, an action question that runs its driver's callback, and a
// reference to another page shown with a marker.

#include <cstdint>
#include <string>

#include "engine/text/engine_object.h"

namespace kova::engine {

// What the highlighted one-line statements share.
class StatementControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

 protected:
  // The prompt in the highlight colours when focused.
  Status DrawPromptLine();

  uint8_t highlight_foreground_ = 0;
  uint8_t highlight_background_ = 0;
  uint8_t refresh_countdown_ = 0;
};

class LabelControl : public StatementControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override { return DrawPromptLine(); }
  Status OnAction(ActionReader& action) override;
};

class ResetButtonControl : public StatementControl {
 public:
  Status Draw() override { return DrawPromptLine(); }
  Status OnAction(ActionReader& action) override;
};

class ActionControl : public StatementControl {
 public:
  Status Draw() override { return DrawPromptLine(); }
  Status OnAction(ActionReader& action) override;
};

class TextControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;
  // Replaces each text that is given.
  void SetTexts(const std::u16string* prompt, const std::u16string* second);

 private:
  uint16_t TextTwoId() const;

  std::u16string prompt_;
  std::u16string second_;
  uint8_t refresh_countdown_ = 0;
};

class SubmenuControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

 private:
  uint8_t focused_prompt_ = 0;
  uint8_t normal_prompt_ = 0;
  uint8_t highlight_foreground_ = 0;
  uint8_t highlight_background_ = 0;
  uint8_t normal_foreground_ = 0;
  uint8_t normal_background_ = 0;
  uint8_t refresh_countdown_ = 0;
};

// The marker before a reference's prompt.
inline constexpr char16_t kSubmenuMarker = u'\u25BA';

}  // namespace kova::engine
