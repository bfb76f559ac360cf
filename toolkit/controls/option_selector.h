#pragma once
// The drop-down of a one-of setting: the chosen option's text with a button beside it, and a list box that opens
// below (or above, near the bottom of the page) to pick another. A special third option makes it a coloured status
// display instead.

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

// Cleared while a drop-down is open: the setup holds its item refresh tick meanwhile.
bool GetPageAnimationIdle();
void SetPageAnimationIdle(bool idle);

class COptionSelector : public CControl {
 public:
  explicit COptionSelector(CView* parent);
  ~COptionSelector() override;

  void OnLButtonUpElsewhere(const PointerEvent& event) override;
  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnNotify(uint32_t /*code*/) override {}
  void SetProperties(AttributeList list) override;
  void SetValueKind(WidgetValueKind kind) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  void SetValueRecord(ValueRecord record) override;
  CView* GetContentView() override { return text_view(); }
  void UpdateAppearance() override;

  void Open();
  void Close();
  bool is_open() const { return open_; }
  bool in_status_mode() const { return status_mode_; }
  const std::u16string& shown_text() const { return shown_; }
  CListBox* list() const { return list_.get(); }
  CPushButton* button() const { return button_.get(); }
  CView* text_view() const;
  CTextElement* text_element() const { return text_element_.get(); }

 private:
  void OnButton(WidgetActionCode code);
  void OnList(WidgetActionCode code, WidgetEventData* data);
  void Layout();

  WeakRef<CTextElement> text_element_;
  WeakRef<CPushButton> button_;
  WeakRef<CListBox> list_;
  std::u16string shown_;
  bool open_ = false;
  bool status_mode_ = false;
  // Normal, focused, disabled and pointer-over text colours as the attributes gave them.
  std::array<uint32_t, 4> saved_text_colours_{};
  bool open_upward_ = true;
};

}  // namespace kova::toolkit
