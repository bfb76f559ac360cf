#pragma once
// The plain text widget: shows the text of its bound value, colours text and background by interaction state and can
// size itself to its text. List items are labels used as rows of a list; an action list item reports a commit when
// activated.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CTextLabel : public CControl {
 public:
  explicit CTextLabel(CView* parent);

  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override;
  void UpdateAppearance() override;

  const std::u16string& text() const { return text_; }
  CTextElement* text_element() const { return text_element_.get(); }
  CView* text_view() const;
  uint16_t fixed_height() const { return fixed_height_; }
  // The label's own part of focus gain (its look), without any notice; lists use it for their highlight.
  void FocusGained();

 protected:
  bool IsInactive() const { return state_ == ControlState::kDisabled || state_ == ControlState::kHidden; }

  std::u16string text_;
  uint16_t fixed_height_ = 0;

 private:
  WeakRef<CTextElement> text_element_;
};

class CListItem : public CTextLabel {
 public:
  CListItem(CView* parent, int32_t width);

  void OnClick(const PointerEvent& event) override;
  void OnSetFocus() override;
  void Activate() override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return nullptr; }
  // Called with the tag when the row is activated.
  void SetRowCallback(Ref<CControlCallback> callback, uint32_t tag);
  uint32_t row_tag() const { return row_tag_; }

 private:
  Ref<CControlCallback> row_callback_;
  uint32_t row_tag_ = 0;
};

// A list row that commits (code 9) when activated by Enter or a click; Tab goes on to the containers.
class CActionListItem final : public CListItem {
 public:
  explicit CActionListItem(CView* parent);

  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
};

}  // namespace kova::toolkit
