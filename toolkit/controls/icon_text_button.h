#pragma once
// A button made of a text, an optional icon left or right of it (attribute 352: 0 none, 1 left, 2 right), a
// background picture per look and an optional badge at the right edge that reacts to the pointer (attributes 604 and
// 605). A click in its rightmost 23 pixels, Delete and F4 report a commit with a detail number (0, 0 and 3); the third
// button reports 3 outside that area.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CIconTextButton final : public CControl {
 public:
  static constexpr int32_t kActionArea = 23;
  explicit CIconTextButton(CView* parent);

  void OnClick(const PointerEvent& event) override;
  void OnThirdButton(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnActiveChanged() override;
  void Activate() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return text_view_.get(); }
  void UpdateAppearance() override;

  // Reports a commit with the detail number when the button may report.
  void InvokeAction(uint32_t detail);

  CTextElement* label() const { return label_.get(); }
  CView* text_view() const { return text_view_.get(); }
  CView* icon_view() const { return icon_view_.get(); }
  CView* badge_view() const { return badge_view_.get(); }
  bool badge_enabled() const { return badge_enabled_; }
  bool badge_hover() const { return badge_hover_; }
  const std::u16string& text() const { return text_; }

 private:
  bool IsInactive() const { return state_ == ControlState::kDisabled || state_ == ControlState::kHidden; }
  bool InActionArea(int32_t x, int32_t y) const;
  void ShowState(Look look, uint32_t background);
  void ShowIcon(IconSlot icon);
  void SetLabelBackground(uint32_t colour, bool only_non_zero);
  void SetTextColour(uint32_t colour);

  std::u16string text_;
  WeakRef<CTextElement> label_;
  WeakRef<CView> text_view_, icon_view_, badge_view_;
  uint32_t layout_mode_ = 0;
  int32_t button_width_ = 200;
  bool stored_flag_ = false;
  uint32_t focused_label_background_ = 0;
  uint32_t label_background_ = 0;
  uint8_t saved_alpha_ = 255;
  uint16_t badge_id_ = 0, badge_hover_id_ = 0;
  bool badge_enabled_ = false;
  bool badge_hover_ = false;
  Ref<CControlCallback> trigger_;
};

}  // namespace kova::toolkit
