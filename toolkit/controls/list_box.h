#pragma once
// A scrolling column of option rows: one row is highlighted (current), one holds the value (selected). Choosing a
// row reports its index; Escape reports a cancel. The rows hang in a list view inside a vertical scroll bar, whose
// thumb shows in a gutter at the right while there are more rows than the box shows.

#include <array>
#include <cstdint>
#include <vector>

#include "toolkit/containers/scroll_bar.h"
#include "toolkit/controls/control.h"
#include "toolkit/controls/text_label.h"

namespace kova::toolkit {

// An option text may carry its own colours: "[:C" then the text length in two hex digits, the text colour and the
// background colour in eight each, and the text from character 25 on.
struct ColourTag {
  std::u16string text;
  uint32_t text_colour = 0;
  uint32_t background = 0;
};
std::optional<ColourTag> ParseColourTag(std::u16string_view text);
// A three-option list whose third option is a "[:" status tag shows only two rows.
bool HasPlaceholderOption(const OptionList& options);

class CListBox : public CControl {
 public:
  // The rows' distance from each edge of the box: inside its outline.
  static constexpr int32_t kRowInset = 4;
  static constexpr int kMaxVisibleRows = 10;
  // The room that a long list leaves at its right for the scroll bar's thumb.
  static constexpr int32_t kThumbGutter = 12;

  explicit CListBox(CView* parent);

  void OnLButtonUpElsewhere(const PointerEvent& event) override;
  void OnClick(const PointerEvent& /*event*/) override {}
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetValueRecord(ValueRecord record) override;
  CView* GetContentView() override { return list_view_.get(); }

  // The colour ids 1010-1023, as the selector hands them on.
  void ApplyColourAttributes(AttributeList list);
  void SetRowFont(uint32_t size, const std::optional<efi::Guid>& font);

  int32_t selected() const { return selected_; }
  int32_t current() const { return current_; }
  int32_t visible_rows() const { return visible_rows_; }
  size_t row_count() const { return rows_.size(); }
  CListItem* row(size_t index) const { return index < rows_.size() ? rows_[index].get() : nullptr; }
  CView* list_view() const { return list_view_.get(); }
  CScrollBar* scroll_bar() const { return bar_.get(); }
  // Moves the highlight from the current row to the selected one.
  void HighlightSelected();

 private:
  void OnRowChosen(uint32_t index);
  int32_t ShownCount() const;
  void MoveCurrent(int32_t index, int32_t align);
  bool RowAbove(size_t index) const;
  bool RowBelow(size_t index) const;
  void Activate(int32_t index);
  // Sizes the bar to the content view and the list and its rows to the bar, less the gutter when the list scrolls.
  void FitColumn();

  int32_t selected_ = 0;
  int32_t current_ = 0;
  int32_t visible_rows_ = kMaxVisibleRows;
  bool placeholder_ = false;
  // More rows than the box shows: the list scrolls and leaves the gutter free.
  bool scrolls_ = false;
  WeakRef<CScrollBar> bar_;
  WeakRef<CView> list_view_;
  std::vector<WeakRef<CListItem>> rows_;
  // Text and background for normal, focused, pointer-over and pointer-over+focused rows; 0 takes the box's colour.
  std::array<uint32_t, 8> row_colours_{};
  bool close_on_outside_ = false;
};

}  // namespace kova::toolkit
