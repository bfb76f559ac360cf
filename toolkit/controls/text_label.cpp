#include "toolkit/controls/text_label.h"

namespace kova::toolkit {

CTextLabel::CTextLabel(CView* parent) : CControl(parent) {
  if (CView* content = content_view()) {
    const Ref<CTextElement> element = MakeRef<CTextElement>(content);
    text_element_ = element.get();
    element->SetTextSize(GetScaleFactors().Y(20));
    element->SetHorizontalMode(0);
    if (CView* view = element->GetView()) {
      view->SetAutoHeight(true);
      view->SetWidth(300);
      view->SetForeground(0xFF404040);
    }
  }
}

CView* CTextLabel::text_view() const {
  CTextElement* element = text_element_.get();
  return element != nullptr ? element->GetView() : nullptr;
}

CView* CTextLabel::GetContentView() { return text_view(); }

void CTextLabel::OnClick(const PointerEvent& /*event*/) {
  if (IsInactive()) return;
  UpdateAppearance();
  if (!callback_) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  callback(action_id_, WidgetActionCode::kLabelClicked, nullptr);
}

void CTextLabel::OnPointerEnter(const PointerEvent& event) {
  if (IsInactive() || pointer_over_) return;
  CControl::OnPointerEnter(event);
  pointer_over_ = true;
  UpdateAppearance();
}

void CTextLabel::OnPointerLeave(const PointerEvent& event) {
  if (IsInactive()) return;
  CControl::OnPointerLeave(event);
  pointer_over_ = false;
  UpdateAppearance();
}

void CTextLabel::FocusGained() {
  focused_ = true;
  UpdateAppearance();
}

void CTextLabel::OnSetFocus() {
  CControl::OnSetFocus();
  UpdateAppearance();
}

void CTextLabel::OnKillFocus() {
  CControl::OnKillFocus();
  UpdateAppearance();
}

void CTextLabel::OnWidthChanged() {
  CControl::OnWidthChanged();
  CView* text = text_view();
  if (text != nullptr && !text->GetAutoWidth() && content_view() != nullptr) text->SetWidth(content_view()->GetWidth());
}

void CTextLabel::OnHeightChanged() {
  CControl::OnHeightChanged();
  CView* text = text_view();
  if (text != nullptr && !text->GetAutoHeight() && content_view() != nullptr) {
    text->SetHeight(content_view()->GetHeight());
  }
}

void CTextLabel::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CTextElement* element = text_element_.get();
  CView* view = GetView();
  CView* text = text_view();
  if (element == nullptr || view == nullptr || text == nullptr) return;
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kTextAlign:
        element->SetVerticalMode(node.U8());
        text->Invalidate();
        break;
      case attr::kTextAlign2:
        element->SetHorizontalMode(node.U8());
        text->Invalidate();
        break;
      case attr::kFixedHeight:
        fixed_height_ = static_cast<uint16_t>(node.U32());
        break;
      default:
        break;
    }
  }
  if (font_size_ != 0) {
    element->SetTextSize(static_cast<int32_t>(font_size_));
    text->Invalidate();
  }
  if (font_) element->SetFontId(*font_);
  if (background_colours_[kLookNormal] != 0) {
    text->SetBgColour(background_colours_[kLookNormal]);
  } else {
    background_colours_[kLookNormal] = view->GetBgColour();
  }
  text->SetAutoHeight(view->GetAutoHeight());
  text->SetAutoWidth(view->GetAutoWidth());
  if (!text->GetAutoHeight()) fixed_height_ = static_cast<uint16_t>(view->GetHeight());
}

void CTextLabel::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CTextElement* element = text_element_.get();
  CView* view = GetView();
  CView* text = text_view();
  if (element == nullptr || view == nullptr || text == nullptr) return;
  if (data_) {
    if (auto made = WidgetValueToText(*data_, value_kind_, NumberDisplay::kSignedDecimal)) text_ = std::move(*made);
  }
  if (!text_.empty()) {
    if (fixed_height_ != 0) {
      if (!text->GetAutoHeight()) text->SetHeight(fixed_height_);
      view->SetHeight(fixed_height_);
    }
  }
  // The element keeps its own copy, so an empty text simply clears what it showed.
  element->SetText(text_);
  if (text->GetAutoHeight()) {
    view->SetHeight(text_.empty() ? 0 : std::max<int32_t>(text->GetHeight() + 2 * content_inset_y_, fixed_height_));
  }
  if (text->GetAutoWidth()) view->SetWidth(text_.empty() ? 0 : text->GetWidth() + 2 * content_inset_x_);
}

void CTextLabel::SetState(ControlState state) {
  CControl::SetState(state);
  CView* view = GetView();
  if (view == nullptr) return;
  if (state == ControlState::kHidden) {
    view->SetVisible(false);
  } else {
    view->SetVisible(true);
    UpdateAppearance();
  }
}

void CTextLabel::UpdateAppearance() {
  CView* view = GetView();
  CView* text = text_view();
  if (view == nullptr || text == nullptr) return;
  Look look;
  if (state_ == ControlState::kDisabled) {
    look = kLookDisabled;
  } else if (pointer_over_) {
    look = focused_ ? kLookOverFocused : kLookOver;
  } else if (focused_) {
    look = kLookFocused;
  } else {
    look = kLookNormal;
  }
  if (const uint32_t c = text_colours_[look]; c != 0 && c != text->GetForeground()) {
    text->SetForeground(c);
    text->Invalidate();
  }
  const uint32_t background = background_colours_[look];
  // Only the normal look applies a background of 0: it makes the label transparent again.
  if ((background != 0 || look == kLookNormal) && background != view->GetBgColour()) view->SetBgColour(background);
}

// ---- CListItem

CListItem::CListItem(CView* parent, int32_t width) : CTextLabel(parent) {
  CView* view = GetView();
  if (view != nullptr) {
    view->SetBounds(0, 0, width, 0);
    view->SetHasContent(false);
    view->SetInteractive(true);
    view->SetFocusable(true);
  }
  if (CView* content = content_view()) {
    content->SetHMargin(0);
    content->SetVMargin(0);
  }
  if (CTextElement* element = text_element()) {
    element->SetWordWrap(false);
    element->SetRightInset(10);
  }
  text_colours_[kLookNormal] = 0xFFFFFFFF;
  if (CView* text = text_view()) text->SetForeground(0xFFFFFFFF);
}

void CListItem::OnClick(const PointerEvent& /*event*/) { Activate(); }

void CListItem::OnSetFocus() { FocusGained(); }

void CListItem::Activate() {
  if (!row_callback_) return;
  const Ref<CControl> keep(this);
  const Ref<CControlCallback> callback = row_callback_;
  callback->Invoke(row_tag_);
}

void CListItem::SetProperties(AttributeList list) {
  CTextLabel::SetProperties(list);
  CView* view = GetView();
  CView* text = text_view();
  if (view == nullptr || text == nullptr) return;
  text->SetAutoHeight(true);
  if (const CView* parent = view->GetParent()) text->SetWidth(parent->GetWidth());
}

void CListItem::SetRowCallback(Ref<CControlCallback> callback, uint32_t tag) {
  row_callback_ = std::move(callback);
  row_tag_ = tag;
}

// ---- CActionListItem

CActionListItem::CActionListItem(CView* parent) : CListItem(parent, parent != nullptr ? parent->GetWidth() : 0) {
  // The callback holds the row weakly: the row holds the callback.
  WeakRef<CActionListItem> self(this);
  SetRowCallback(MakeRef<CControlCallback>([self](uint32_t) {
                   if (CActionListItem* item = self.get()) item->Report(WidgetActionCode::kCommit);
                 }),
                 0);
}

bool CActionListItem::HandleKey(EngineAction action) {
  if (action == EngineAction::kTab) return false;
  if (action == EngineAction::kEnter) {
    Activate();
    return true;
  }
  return CListItem::HandleKey(action);
}

void CActionListItem::OnSetFocus() {
  // NOLINTNEXTLINE(bugprone-parent-virtual-call): it takes the focus as a control does, not as a label
  CControl::OnSetFocus();
  FocusGained();
}

}  // namespace kova::toolkit
