#pragma once
// The single-line editor of a question's value, and the number question built on it: decimal, signed decimal or
// hexadecimal within the question's minimum, maximum and step. Typing replaces the shown value; enter stores a
// number in range and refuses one outside it with "Invalid Input Range"; plus and minus step it.

#include <cstdint>
#include <string>

#include "common/engine_action.h"
#include "engine/hooks/hook_records.h"
#include "engine/text/engine_object.h"

namespace kova::engine {

class EditControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override;

  Status EditOnKey(const KeyRecord& key);
  std::u16string_view text() const { return text_; }
  bool editing_text() const { return editing_; }

 protected:
  void StartEditing();
  void Restore();

  std::u16string text_;
  std::u16string backup_;
  uint16_t maximum_length_ = 0;
  uint16_t visible_width_ = 0;
  char16_t mask_ = 0;
  bool editing_ = false;
  uint8_t focused_foreground_ = 0;
  uint8_t focused_background_ = 0;
  uint8_t editing_foreground_ = 0;
};

enum class NumberBase : uint8_t { kUnsigned = 10, kHexadecimal = 16, kSigned = 32 };

class NumericControl : public EditControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  void FormatNumericValue(uint64_t value);
  bool NumericOutOfRange(uint64_t value) const;
  bool NumericInRange(uint64_t value) const { return !NumericOutOfRange(value); }
  // The value after one step of plus (up) or minus; unchanged when the step would leave the bounds.
  uint64_t StepNumericValue(uint64_t value, bool up, bool& changed) const;

  NumberBase base() const { return base_; }
  uint64_t value() const { return value_; }

 private:
  // The stored value, from the defaults when the stored one is out of range, clamped and shown.
  void LoadValue();
  uint64_t ParseText() const;
  Status Enter();
  int64_t Signed(uint64_t value) const;
  Status OnKeyCode(EngineAction code, ActionReader& action);

  uint16_t size_ = 1;
  NumberBase base_ = NumberBase::kUnsigned;
  uint64_t minimum_ = 0;
  uint64_t maximum_ = 0;
  uint64_t step_ = 0;
  uint64_t value_ = 0;
  uint8_t refresh_countdown_ = 0;
};

}  // namespace kova::engine
