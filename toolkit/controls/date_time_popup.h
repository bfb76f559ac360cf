#pragma once
// A date (CDatePopup) or a time (CTimePopup) edited in place. Closed, the control shows its bound value (the
// firmware's time layout) as one line. Enter opens a panel of three columns (day, month, year; or hour, minute,
// second), each a value between an increment and a decrement button, with "Set" and "Cancel". Left and right move
// between the columns, up and down step them, Enter or "Set" writes the values into the bound data and reports them
// (a commit with the data), Esc, "Cancel" (a commit without data) or a click elsewhere closes without writing.
// Opening and closing report a page tick with the number 3001 and 3002.

#include <array>
#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/layout/item_layout.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

inline constexpr uint32_t kPopupOpened = 3001;
inline constexpr uint32_t kPopupClosed = 3002;

class CDateTimePopup : public CControl {
 public:
  ~CDateTimePopup() override;

  void OnLButtonUpElsewhere(const PointerEvent& event) override;
  void OnClick(const PointerEvent& /*event*/) override {}
  void OnPointerEnter(const PointerEvent& /*event*/) override {}
  void OnPointerLeave(const PointerEvent& /*event*/) override {}
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override;
  void UpdateAppearance() override;

  bool is_open() const { return open_; }
  // Day, month, year or hour, minute, second while open.
  const std::array<int32_t, 3>& values() const { return values_; }
  CTextElement* value_text() const { return value_text_.get(); }
  CTextElement* column_label(int column) const { return labels_[static_cast<size_t>(column)].get(); }
  CPushButton* increment_button(int column) const { return increments_[static_cast<size_t>(column)].get(); }
  CPushButton* decrement_button(int column) const { return decrements_[static_cast<size_t>(column)].get(); }
  CPushButton* set_button() const { return set_.get(); }
  CPushButton* cancel_button() const { return cancel_.get(); }
  CView* panel() const { return panel_.get(); }

 protected:
  CDateTimePopup(CView* parent, bool is_date);

 private:
  void Open();
  void Close();
  void Set();
  void Cancel();
  void Step(int column, int delta);
  void FormatColumn(int column);
  void ReadValues();
  void WriteValues();
  int FocusedColumn(CView* focused) const;
  void MarkColumn(int column, bool on);
  std::array<CView*, 3> LabelViews() const;
  void ApplyButtonImages(int group, Look look, uint16_t id, const efi::Guid* key, const std::optional<efi::Guid>& file);

  bool is_date_;
  WeakRef<CTextElement> value_text_;
  std::u16string text_;
  bool open_ = false;
  WeakRef<CView> panel_;
  WeakRef<CFlowLayout> layout_;
  int32_t last_panel_height_ = -1;
  std::array<WeakRef<CPushButton>, 3> increments_, decrements_;
  WeakRef<CPushButton> set_, cancel_;
  std::array<WeakRef<CTextElement>, 3> labels_;
  std::array<int32_t, 3> values_{};
  // Package keys and ids of the button images, by group (increment, decrement, Set, Cancel) and look (normal,
  // pointer-over, focused).
  std::array<std::array<efi::Guid, 3>, 4> packages_{};
  std::array<std::array<uint16_t, 3>, 4> ids_{};
};

class CDatePopup final : public CDateTimePopup {
 public:
  explicit CDatePopup(CView* parent) : CDateTimePopup(parent, true) {}
};

class CTimePopup final : public CDateTimePopup {
 public:
  explicit CTimePopup(CView* parent) : CDateTimePopup(parent, false) {}
};

}  // namespace kova::toolkit
