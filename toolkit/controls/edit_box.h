#pragma once
// A one-line field for a number, a text or a password. Numbers are typed in the display base of their range record
// and checked against it on Enter; texts against their length range; a password shows one mask character for each
// character typed and offers every character to the setup first.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

// Set while a type-over text box commits on + (bit 0) or - (bit 1); other modules read it.
uint32_t GetEditKeyBusyFlags();

class CEditBox : public CControl {
 public:
  static constexpr char16_t kMaskCharacter = u'*';

  explicit CEditBox(CView* parent);

  void OnLButtonUpElsewhere(const PointerEvent& event) override;
  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return text_view(); }
  void UpdateAppearance() override;

  // Takes the kind and derives the display base and the lengths from the value record, which comes first.
  void SetValueKind(WidgetValueKind kind) override;
  // Whether a committed password is reported (the network wizard's password field wants it; other password boxes
  // only move on).
  void SetReportsPassword(bool on) { reports_password_ = on; }

  const std::u16string& committed_text() const { return committed_; }
  // Overwrites the typed and committed texts before they are dropped (a password's).
  void WipeText();
  const std::u16string& edit_text() const { return edit_; }
  // What the field shows: the mask for a password.
  std::u16string shown_text() const;
  uint16_t min_length() const { return min_length_; }
  uint16_t max_length() const { return max_length_; }
  bool is_edited() const { return edited_; }
  CView* text_view() const;
  CTextElement* text_element() const { return text_element_.get(); }

  // Range rules on the whole 64-bit values of the numeric kinds.
  bool IsInRange(uint64_t value) const;
  uint64_t StepValue(uint64_t value, EngineAction action) const;
  // Moves the value down onto the step grid from the minimum; true when it moved.
  bool SnapToStep(uint64_t& value) const;

 private:
  bool IsPassword() const { return value_kind_ == WidgetValueKind::kPassword; }
  bool IsText() const { return value_kind_ == WidgetValueKind::kText; }
  bool IsNumber() const { return IsNumericKind(value_kind_); }
  bool HasEditText() const { return max_length_ != 0 && data_.has_value(); }
  NumericRange Range() const;
  std::optional<uint64_t> Parse(std::u16string_view text) const;
  std::optional<std::u16string> Format(uint64_t value) const;
  // The reports; each returns false when the box was destroyed by the handler.
  bool ReportEditBegan();
  void Show();
  void RestoreFromCommitted();
  bool Commit();
  bool EnterCharacter(EngineAction action, bool password_sign);
  bool PlusMinus(EngineAction action);
  bool Backspace();

  std::u16string committed_;
  std::u16string edit_;
  uint16_t min_length_ = 0;
  uint16_t max_length_ = 0;
  NumberDisplay display_ = NumberDisplay::kSignedDecimal;
  WeakRef<CTextElement> text_element_;
  bool type_over_ = false;
  bool edited_ = false;
  bool reports_password_ = false;
};

}  // namespace kova::toolkit
