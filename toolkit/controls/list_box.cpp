#include "toolkit/controls/list_box.h"

#include <algorithm>

namespace kova::toolkit {

namespace {
uint32_t HexDigits(std::u16string_view text) {
  uint32_t n = 0;
  for (const char16_t c : text) {
    uint32_t digit = 0;  // anything but 0-9 and A-F counts as 0
    if (c >= u'0' && c <= u'9') digit = static_cast<uint32_t>(c - u'0');
    if (c >= u'A' && c <= u'F') digit = static_cast<uint32_t>(c - u'A' + 10);
    n = n << 4 | digit;
  }
  return n;
}

constexpr size_t kColourTagHeader = 25;
}  // namespace

std::optional<ColourTag> ParseColourTag(std::u16string_view text) {
  // A tag counts only when the text holds its whole header; its length is cut to the text that follows.
  if (text.size() < kColourTagHeader || text.substr(0, 3) != u"[:C") return std::nullopt;
  const size_t length = HexDigits(text.substr(4, 2));
  return ColourTag{std::u16string(text.substr(kColourTagHeader, length)), HexDigits(text.substr(7, 8)),
                   HexDigits(text.substr(16, 8))};
}

bool HasPlaceholderOption(const OptionList& options) {
  if (options.options.size() != 3) return false;
  const std::u16string& third = options.options[2].text;
  return third.size() >= 13 && third[0] == u'[' && third[1] == u':' && third[12] == u']';
}

CListBox::CListBox(CView* parent) : CControl(parent) {
  // The rows sit inside the outline, which runs just outside the fill: on all four sides, not under the rows.
  content_inset_x_ = kRowInset;
  content_inset_y_ = kRowInset;
  if (CView* content = content_view()) {
    content->SetX(kRowInset);
    content->SetY(kRowInset);
    const Ref<CScrollBar> bar = MakeRef<CScrollBar>(content, 1);
    bar_ = bar.get();
    CView* list = CView::Create(bar->GetView()).get();
    list_view_ = list;
    bar->Attach(list);
  }
  if (CView* view = GetView()) {
    view->SetDrawShadow(true);
    view->SetDrawBorder(true);
    view->SetDrawFill(true);
  }
  border_colour_ = 0xFFFFFFFF;
  fill_colour_ = 0xFF000000;
}

void CListBox::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    if (node.id == attr::kListFitsContent) {
      if (CView* view = list_view_.get()) {
        view->SetAutoSize(node.Flag());
        view->SetAutoHeight(node.Flag());
      }
    } else if (node.id == attr::kCloseOnOutsideRelease) {
      close_on_outside_ = node.Flag();
    }
  }
  ApplyColourAttributes(list);
}

void CListBox::ApplyColourAttributes(AttributeList list) {
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kListTextColour:
        text_colours_[kLookNormal] = node.U32();
        break;
      case attr::kListBackground:
        background_colours_[kLookNormal] = node.U32();
        break;
      case attr::kListFocusedTextColour:
        text_colours_[kLookFocused] = node.U32();
        break;
      case attr::kListFocusedBackground:
        background_colours_[kLookFocused] = node.U32();
        break;
      case attr::kListOverTextColour:
        text_colours_[kLookOver] = node.U32();
        break;
      case attr::kListOverBackground:
        background_colours_[kLookOver] = node.U32();
        break;
      default:
        if (node.id >= attr::kRowColourFirst && node.id < attr::kRowColourFirst + row_colours_.size()) {
          row_colours_[node.id - attr::kRowColourFirst] = node.U32();
        }
        break;
    }
  }
}

void CListBox::SetRowFont(uint32_t size, const std::optional<efi::Guid>& font) {
  font_size_ = size;
  font_ = font;
}

int32_t CListBox::ShownCount() const { return static_cast<int32_t>(rows_.size()); }

void CListBox::SetValueRecord(ValueRecord record) {
  CControl::SetValueRecord(std::move(record));
  const auto* options = std::get_if<OptionList>(&value_record_);
  CView* list = list_view_.get();
  if (options == nullptr || list == nullptr) return;
  placeholder_ = HasPlaceholderOption(*options);
  const size_t count = options->options.size() - (placeholder_ ? 1 : 0);
  // Rows of an earlier, longer list go: they would report indices past this one.
  while (list->ChildCount() > static_cast<int>(count)) list->RemoveChild(list->GetLastChild());
  std::vector<CView*> existing;
  for (CView* v = list->GetFirstChild(); v != nullptr; v = v->GetNextSibling()) existing.push_back(v);
  rows_.clear();
  visible_rows_ = std::min<int32_t>(kMaxVisibleRows, static_cast<int32_t>(count));
  // The rows are made at the width they keep: narrowing them later could wrap their texts.
  scrolls_ = static_cast<int32_t>(count) > visible_rows_;
  FitColumn();
  const auto first = [](uint32_t a, uint32_t b) { return a != 0 ? a : b; };
  int32_t y = 0, visible_height = 0;
  WeakRef<CListBox> self(this);
  for (size_t i = 0; i < count; ++i) {
    CListItem* row = nullptr;
    if (i < existing.size()) {
      row = static_cast<CListItem*>(existing[i]->GetOwner());
      if (row != nullptr) row->GetView()->SetWidth(list->GetWidth());
    } else {
      row = MakeRef<CListItem>(list, list->GetWidth()).get();
      row->SetTextColour(kLookNormal, first(row_colours_[0], text_colours_[kLookNormal]));
      row->SetBackgroundColour(kLookNormal, first(row_colours_[1], background_colours_[kLookNormal]));
      row->SetTextColour(kLookFocused, first(row_colours_[2], text_colours_[kLookFocused]));
      row->SetBackgroundColour(kLookFocused, first(row_colours_[3], background_colours_[kLookFocused]));
      row->SetTextColour(kLookOver, first(row_colours_[4], text_colours_[kLookOver]));
      row->SetBackgroundColour(kLookOver, first(row_colours_[5], background_colours_[kLookOver]));
      row->SetTextColour(kLookOverFocused, first(row_colours_[6], text_colours_[kLookOverFocused]));
      row->SetBackgroundColour(kLookOverFocused, first(row_colours_[7], background_colours_[kLookOverFocused]));
      row->SetTextColour(kLookDisabled, text_colours_[kLookDisabled]);
      if (CTextElement* element = row->text_element()) {
        if (font_size_ != 0) element->SetTextSize(static_cast<int32_t>(font_size_));
        if (font_) element->SetFontId(*font_);
      }
    }
    if (row == nullptr) continue;
    row->SetRowCallback(MakeRef<CControlCallback>([self](uint32_t tag) {
                          if (CListBox* box = self.get()) box->OnRowChosen(tag);
                        }),
                        static_cast<uint32_t>(i));
    row->SetValueKind(WidgetValueKind::kText);
    if (CView* text = row->text_view()) {
      text->SetWidth(list->GetWidth() - 10);
      text->SetX(10);
    }
    const std::u16string& option = options->options[i].text;
    if (const auto tag = ParseColourTag(option)) {
      row->SetData(TextValue(tag->text));
      row->SetTextColour(kLookNormal, tag->text_colour);
      row->SetBackgroundColour(kLookNormal, tag->background);
      row->FocusGained();
      row->OnKillFocus();
    } else {
      row->SetData(TextValue(option));
      row->UpdateAppearance();
    }
    if (CView* view = row->GetView()) {
      view->SetY(y);
      y += view->GetHeight();
      if (static_cast<int32_t>(i) < visible_rows_) visible_height += view->GetHeight();
    }
    rows_.emplace_back(row);
  }
  list->SetHeight(y);
  selected_ = std::clamp<int32_t>(selected_, 0, std::max<int32_t>(0, static_cast<int32_t>(count) - 1));
  current_ = std::clamp<int32_t>(current_, 0, std::max<int32_t>(0, static_cast<int32_t>(count) - 1));
  // Rows made anew know nothing of the focus: a focused box gives its current row the highlight again.
  if (is_focused()) {
    if (CListItem* now = row(static_cast<size_t>(current_))) now->FocusGained();
  }
  if (CView* view = GetView(); view != nullptr && visible_height > 0) view->SetHeight(visible_height + 2 * kRowInset);
  // A shorter list than before may leave the old scroll position past its end.
  if (const CView* bar = list->GetParent()) {
    list->SetY(std::clamp(list->GetY(), std::min(0, bar->GetHeight() - list->GetHeight()), 0));
  }
}

void CListBox::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  if (!data_ || value_kind_ != WidgetValueKind::kOption || data_->size() < 2) return;
  const int32_t index = data_->at(0) | data_->at(1) << 8;
  selected_ = index;
  if (index < ShownCount()) {
    if (CListItem* old = row(static_cast<size_t>(current_))) old->OnKillFocus();
    current_ = index;
    // A box that has the focus shows it on the row that is current now.
    if (is_focused()) {
      if (CListItem* now = row(static_cast<size_t>(current_))) now->FocusGained();
    }
  }
}

void CListBox::HighlightSelected() {
  if (selected_ < 0 || selected_ >= ShownCount()) return;
  if (CListItem* old = row(static_cast<size_t>(current_))) old->OnKillFocus();
  current_ = selected_;
  if (CListItem* now = row(static_cast<size_t>(current_))) now->FocusGained();
}

void CListBox::OnSetFocus() {
  CControl::OnSetFocus();
  if (CListItem* now = row(static_cast<size_t>(current_))) now->FocusGained();
}

void CListBox::OnKillFocus() {
  CControl::OnKillFocus();
  if (CListItem* now = row(static_cast<size_t>(current_))) now->OnKillFocus();
}

bool CListBox::RowAbove(size_t index) const {
  const CListItem* r = row(index);
  const CView* content = content_view();
  return r != nullptr && content != nullptr && r->GetView()->GetScreenY() < content->GetScreenY();
}

bool CListBox::RowBelow(size_t index) const {
  const CListItem* r = row(index);
  const CView* content = content_view();
  return r != nullptr && content != nullptr &&
         r->GetView()->GetScreenY() + r->GetView()->GetHeight() > content->GetScreenY() + content->GetHeight();
}

void CListBox::MoveCurrent(int32_t index, int32_t align) {
  if (index < 0 || index >= ShownCount()) return;
  if (CListItem* old = row(static_cast<size_t>(current_))) old->OnKillFocus();
  current_ = index;
  CListItem* now = row(static_cast<size_t>(current_));
  CView* list = list_view_.get();
  if (now == nullptr || list == nullptr) return;
  now->FocusGained();
  const bool needed = align == 1 ? RowAbove(static_cast<size_t>(index)) : RowBelow(static_cast<size_t>(index));
  if (needed || align == 0) {
    // The margin keeps a row off the edge of the box, but never scrolls the list past its ends, where the scroll
    // bar's limits hold it.
    CView* row_view = now->GetView();
    const int32_t room = align == 2 ? list->GetHeight() - row_view->GetY() - row_view->GetHeight() : row_view->GetY();
    const int32_t margin = std::clamp(GetScaleFactors().Y(frame_inset_), 0, std::max(0, room));
    CalcListScrollOffset(list, row_view, content_view(), margin, 0, align == 0 ? 1 : align);
  }
}

void CListBox::Activate(int32_t index) {
  if (CListItem* r = row(static_cast<size_t>(index))) r->Activate();
}

void CListBox::OnRowChosen(uint32_t index) {
  if (!CanReport()) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  const Bytes value = {static_cast<uint8_t>(index), static_cast<uint8_t>(index >> 8), static_cast<uint8_t>(index >> 16),
                       static_cast<uint8_t>(index >> 24)};
  WidgetEventData data{index, value};
  callback(action_id_, WidgetActionCode::kCommit, &data);
}

bool CListBox::HandleKey(EngineAction action) {
  const Ref<CControl> keep(this);
  const int32_t count = ShownCount();
  const bool valid = current_ >= 0 && current_ < count;
  switch (action) {
    case EngineAction::kUp:
      if (valid && current_ > 0) MoveCurrent(current_ - 1, 1);
      return true;
    case EngineAction::kDown:
      if (valid && current_ < count - 1) MoveCurrent(current_ + 1, 2);
      return true;
    case EngineAction::kPageUp:
      if (placeholder_ || !valid) return true;
      for (int32_t i = current_; i >= 0; --i) {
        if (RowAbove(static_cast<size_t>(i))) {
          MoveCurrent(std::max(0, i - visible_rows_ + 1), 1);
          break;
        }
      }
      return true;
    case EngineAction::kPageDown:
      if (placeholder_ || !valid) return true;
      for (int32_t i = current_; i < count; ++i) {
        if (RowBelow(static_cast<size_t>(i))) {
          MoveCurrent(std::min(count - 1, i + visible_rows_ - 1), 2);
          break;
        }
      }
      return true;
    case EngineAction::kTab:
      return CControl::HandleKey(action);
    case EngineAction::kEnter:
      if (valid) Activate(current_);
      return true;
    case EngineAction::kPlus:
    case EngineAction::kMinus: {
      if (count == 0) return true;
      int32_t next = valid ? current_ : 0;
      if (action == EngineAction::kPlus) {
        next = next + 1 >= count ? 0 : next + 1;
      } else {
        next = next == 0 ? count - 1 : next - 1;
      }
      MoveCurrent(next, 0);
      selected_ = current_;
      CView* view = GetView();
      const bool was_focusable = view->IsFocusable();
      view->SetFocusable(true);
      Activate(current_);
      if (CView* still = GetView()) still->SetFocusable(was_focusable);
      return true;
    }
    case EngineAction::kEscape:
      Report(WidgetActionCode::kCancel);
      if (GetView() == nullptr) return true;
      HighlightSelected();
      return true;
    case EngineAction::kHome:
      if (count > 0) MoveCurrent(0, 1);
      return true;
    case EngineAction::kEnd:
      if (count > 0) MoveCurrent(count - 1, 2);
      return true;
    default:
      return false;
  }
}

void CListBox::OnLButtonUpElsewhere(const PointerEvent& /*event*/) {
  if (close_on_outside_) Report(WidgetActionCode::kCancel);
}

void CListBox::FitColumn() {
  CView* content = content_view();
  CScrollBar* bar = bar_.get();
  CView* list = list_view_.get();
  if (content == nullptr || bar == nullptr || list == nullptr) return;
  bar->GetView()->SetWidth(content->GetWidth());
  bar->GetView()->SetHeight(content->GetHeight());
  if (list->GetAutoSize()) return;
  list->SetWidth(content->GetWidth() - (scrolls_ ? kThumbGutter : 0));
  for (const auto& r : rows_) {
    if (CListItem* item = r.get()) {
      item->GetView()->SetWidth(list->GetWidth());
      if (CView* text = item->text_view()) text->SetWidth(list->GetWidth() - 10);
    }
  }
}

void CListBox::OnWidthChanged() {
  CControl::OnWidthChanged();
  FitColumn();
}

void CListBox::OnHeightChanged() {
  CControl::OnHeightChanged();
  FitColumn();
}

}  // namespace kova::toolkit
