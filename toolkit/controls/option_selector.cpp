#include "toolkit/controls/option_selector.h"

#include "toolkit/core/layout.h"

#include <algorithm>

namespace kova::toolkit {

namespace {
bool page_animation_idle = true;
constexpr uint32_t kStatusWhite = 0xFFFFFFFF;
constexpr uint32_t kStatusRed = 0xFFFF0037;

struct StatusTag {
  bool shows_status;
  uint32_t colour;
  std::u16string text;
};

// "[:" mode "?" two hex digits of length "?" colour ... "]" at 12, the text from 13 on. None when the text does not
// hold the header.
std::optional<StatusTag> ParseStatusTag(std::u16string_view text) {
  if (text.size() < 13 || text[0] != u'[' || text[1] != u':' || text[12] != u']') return std::nullopt;
  const auto hex = [](char16_t c) -> std::optional<uint32_t> {
    if (c >= u'0' && c <= u'9') return static_cast<uint32_t>(c - u'0');
    if (c >= u'A' && c <= u'F') return static_cast<uint32_t>(c - u'A' + 10);
    return std::nullopt;
  };
  const auto high = hex(text[4]), low = hex(text[5]);
  if (!high || !low) return std::nullopt;
  const size_t length = *high << 4 | *low;
  return StatusTag{text[2] != u'N', text[7] == u'R' ? kStatusRed : kStatusWhite,
                   std::u16string(text.substr(13, length))};
}

CView* NearestOwnedAncestor(CView* view) {
  for (CView* v = view != nullptr ? view->GetParent() : nullptr; v != nullptr; v = v->GetParent()) {
    if (v->GetOwner() != nullptr) return v;
  }
  return nullptr;
}
}  // namespace

bool GetPageAnimationIdle() { return page_animation_idle; }
void SetPageAnimationIdle(bool idle) { page_animation_idle = idle; }

COptionSelector::COptionSelector(CView* parent) : CControl(parent) {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetClipChildren(false);
  border_colour_ = 0xFFFFFFFF;
  const Ref<CTextElement> text = MakeRef<CTextElement>(content);
  text_element_ = text.get();
  text->SetTextSize(GetScaleFactors().Y(20));
  text->SetHorizontalMode(1);
  if (CView* tv = text->GetView()) {
    tv->SetAutoHeight(true);
    tv->SetWidth(300);
    tv->SetForeground(0xFF404040);
  }
  WeakRef<COptionSelector> self(this);
  const Ref<CPushButton> button = MakeRef<CPushButton>(content);
  button_ = button.get();
  button->SetActionId(1);
  button->SetActionCallback([self](uint64_t, WidgetActionCode code, WidgetEventData*) {
    if (COptionSelector* selector = self.get()) selector->OnButton(code);
  });
  const Ref<CListBox> list = MakeRef<CListBox>(view);
  list_ = list.get();
  list->SetActionId(1);
  list->SetActionCallback([self](uint64_t, WidgetActionCode code, WidgetEventData* data) {
    if (COptionSelector* selector = self.get()) selector->OnList(code, data);
  });
  if (CView* lv = list->GetView()) {
    lv->SendToBack();
    lv->SetVisible(false);
    lv->SetFocusable(false);
    lv->SetHeight(0);
  }
  view->SetDrawShadow(true);
  view->SetDrawBorder(true);
  view->SetDrawFill(true);
}

COptionSelector::~COptionSelector() {
  // A selector that goes while open must not hold the refresh tick for ever.
  if (open_) SetPageAnimationIdle(true);
}

CView* COptionSelector::text_view() const {
  CTextElement* element = text_element_.get();
  return element != nullptr ? element->GetView() : nullptr;
}

void COptionSelector::OnButton(WidgetActionCode code) {
  if (code != WidgetActionCode::kCommit) return;
  if (open_) {
    Close();
  } else {
    GetUiApp().SetKeyFocus(GetView());
    Open();
  }
}

void COptionSelector::OnList(WidgetActionCode code, WidgetEventData* data) {
  const Ref<CControl> keep(this);
  if (code == WidgetActionCode::kCommit) {
    Close();
    if (!callback_ || GetView() == nullptr) return;
    const ControlActionCallback callback = callback_;
    callback(action_id_, code, data);
  } else if (code == WidgetActionCode::kCancel && open_) {
    Close();
  }
}

void COptionSelector::Open() {
  CView* view = GetView();
  CListBox* list = list_.get();
  CView* lv = list != nullptr ? list->GetView() : nullptr;
  if (view == nullptr || lv == nullptr) return;
  const int32_t gap = GetScaleFactors().Y(2);
  lv->SetX(0);
  lv->SetY(view->GetHeight() + gap);
  lv->SetVisible(true);
  lv->BringToFront();
  if (list->text_colour(kLookFocused) != 0 && list->row_count() > 0) list->HighlightSelected();
  lv->SetFocusable(true);
  lv->SetInteractive(true);
  // The list is drawn over the rows that follow: the selector's owner rises within its parent, and the selector
  // (the list's own owner) within its siblings. Closing puts the siblings back in layout order.
  if (CView* owner = NearestOwnedAncestor(view)) owner->BringToFront();
  view->BringToFront();
  if (open_upward_) {
    // The page is the second owned ancestor: the list goes above the selector when it would pass the page's bottom.
    CView* bound = NearestOwnedAncestor(NearestOwnedAncestor(view));
    if (bound != nullptr &&
        view->GetHeight() + view->GetScreenY() + gap + lv->GetHeight() > bound->GetHeight() + bound->GetScreenY()) {
      lv->SetY(-lv->GetHeight() - GetScaleFactors().Y(6));
    }
  }
  open_ = true;
  SetPageAnimationIdle(false);
}

void COptionSelector::Close() {
  const Ref<CControl> keep(this);
  open_ = false;
  if (CListBox* list = list_.get()) {
    if (CView* lv = list->GetView()) {
      lv->SetVisible(false);
      lv->SendToBack();
      lv->SetFocusable(false);
      lv->SetInteractive(false);
    }
  }
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr) {
    CView* parent = view->GetParent();
    if (const Ref<CLayout> layout = parent->GetLayout()) layout->ReorderChildren(*parent);
  }
  if (CView* owner = NearestOwnedAncestor(GetView())) {
    owner->Notify(control_event::kDropDownClosed);
    if (GetView() != nullptr) owner->Notify(control_event::kDropDownRepaint);
  }
  SetPageAnimationIdle(true);
}

void COptionSelector::OnClick(const PointerEvent& /*event*/) {
  if (state_ != ControlState::kNormal) return;
  UpdateAppearance();
  if (open_) {
    Close();
  } else {
    Open();
  }
}

void COptionSelector::OnLButtonUpElsewhere(const PointerEvent& event) {
  if (state_ != ControlState::kNormal || !open_) return;
  CPushButton* button = button_.get();
  CListBox* list = list_.get();
  const CView* target = event.target;
  const bool on_button = button != nullptr && target == button->GetView();
  // A release over the rows or the scroll bar (a drag of its thumb) is the list's own.
  const bool on_row = list != nullptr && target != nullptr &&
                      (target->GetParent() == list->list_view() || target == list->scroll_bar()->GetView());
  if (!on_button && !on_row) Close();
}

void COptionSelector::OnPointerEnter(const PointerEvent& event) {
  if (state_ != ControlState::kNormal || pointer_over_) return;
  CControl::OnPointerEnter(event);
  UpdateAppearance();
}

void COptionSelector::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  CControl::OnPointerLeave(event);
  UpdateAppearance();
}

bool COptionSelector::HandleKey(EngineAction action) {
  const Ref<CControl> keep(this);
  CListBox* list = list_.get();
  // A greyed or hidden selector that still holds the focus takes navigation only.
  if (state_ != ControlState::kNormal) return CControl::HandleKey(action);
  if (!open_) {
    if (action == EngineAction::kEnter) {
      Open();
      return true;
    }
    if ((action == EngineAction::kPlus || action == EngineAction::kMinus) && list != nullptr) {
      return list->HandleKey(action);
    }
    return CControl::HandleKey(action);
  }
  if (action == EngineAction::kLeft || action == EngineAction::kRight) {
    Close();
    return true;
  }
  return list != nullptr && list->HandleKey(action);
}

void COptionSelector::OnSetFocus() {
  CControl::OnSetFocus();
  UpdateAppearance();
}

void COptionSelector::OnKillFocus() {
  const Ref<CControl> keep(this);
  CControl::OnKillFocus();
  if (open_) Close();
  if (GetView() != nullptr) UpdateAppearance();
}

void COptionSelector::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CListBox* box = list_.get();
  CPushButton* button = button_.get();
  CTextElement* element = text_element_.get();
  CView* text = text_view();
  CView* view = GetView();
  if (box == nullptr || button == nullptr || element == nullptr || text == nullptr || view == nullptr) return;
  CView* bv = button->GetView();
  uint32_t list_font_size = 0;
  std::optional<efi::Guid> list_font;
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kFont:
        if (const auto guid = node.AsGuid()) list_font = *guid;
        break;
      case attr::kFontSize:
        list_font_size = node.U32();
        break;
      case attr::kTextAlign:
        element->SetHorizontalMode(node.U8());
        text->Invalidate();
        break;
      case attr::kImageFile:
        button->SetNormalImage(node.value, 0);
        break;
      case attr::kDisabledTextColour:
        box->SetTextColour(kLookDisabled, node.U32());
        break;
      case attr::kFocusedImageFile:
        button->SetBitmapB(node.value, 0);
        break;
      case attr::kOverImageFile:
        button->SetBitmapA(node.value, 0);
        break;
      case attr::kTextX:
        text->SetX(node.I32());
        break;
      case attr::kTextRightInset:
        element->SetRightInset(node.I32());
        break;
      case attr::kFocusable:
        if (node.Flag()) {
          bv->SetFocusable(true);
          if (CView* lv = box->GetView()) lv->SetFocusable(true);
        }
        break;
      case attr::kOpenUpward:
        open_upward_ = node.Flag();
        break;
      case attr::kButtonHeight:
        bv->SetHeight(node.I32());
        break;
      case attr::kSelectorButtonWidth:
        bv->SetWidth(node.I32());
        break;
      default:
        break;
    }
  }
  box->SetRowFont(list_font_size, list_font);
  box->ApplyColourAttributes(list);
  if (font_) element->SetFontId(*font_);
  if (font_size_ != 0) element->SetTextSize(static_cast<int32_t>(font_size_));
  if (background_colours_[kLookNormal] != 0) text->SetBgColour(background_colours_[kLookNormal]);
  Layout();
  saved_text_colours_ = {text_colours_[kLookNormal], text_colours_[kLookFocused], text_colours_[kLookDisabled],
                         text_colours_[kLookOver]};
}

void COptionSelector::Layout() {
  CView* view = GetView();
  CView* text = text_view();
  CPushButton* button = button_.get();
  CListBox* box = list_.get();
  if (view == nullptr || text == nullptr || button == nullptr || box == nullptr) return;
  CView* bv = button->GetView();
  const int32_t margin = view->GetHMargin();
  text->SetWidth(view->GetWidth() - 6 * margin - bv->GetWidth());
  bv->SetX(view->GetWidth() - 3 * margin - bv->GetWidth());
  bv->SetY((view->GetHeight() - bv->GetHeight()) / 2 - view->GetVMargin());
  CView* lv = box->GetView();
  lv->SetX(0);
  lv->SetY(view->GetHeight() + GetScaleFactors().Y(2));
  lv->SetWidth(view->GetWidth());
  const auto* options = std::get_if<OptionList>(&value_record_);
  const int32_t rows = options != nullptr ? std::min<int32_t>(static_cast<int32_t>(options->options.size()), 10) : 0;
  lv->SetHeight(rows * text->GetHeight());
}

void COptionSelector::SetValueKind(WidgetValueKind kind) {
  CControl::SetValueKind(kind);
  if (CListBox* list = list_.get()) list->SetValueKind(kind);
}

void COptionSelector::SetValueRecord(ValueRecord record) {
  // The list keeps its own copy: each owner frees only what it holds.
  if (CListBox* list = list_.get()) list->SetValueRecord(record);
  CControl::SetValueRecord(std::move(record));
}

void COptionSelector::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CListBox* list = list_.get();
  CView* view = GetView();
  CTextElement* element = text_element_.get();
  if (list == nullptr || view == nullptr || element == nullptr) return;
  list->SetData(data);
  const auto* options = std::get_if<OptionList>(&value_record_);
  if (options == nullptr || !data_) return;
  size_t index = 0;
  if (value_kind_ == WidgetValueKind::kOption) {
    if (data_->size() < 2) return;
    index = static_cast<size_t>(data_->at(0) | data_->at(1) << 8);
  }
  if (index >= options->options.size()) return;
  shown_ = options->display_text ? *options->display_text : options->options[index].text;
  std::optional<StatusTag> status;
  if (value_kind_ == WidgetValueKind::kOption && options->options.size() == 3) {
    status = ParseStatusTag(options->options[2].text);
  }
  CPushButton* button = button_.get();
  if (value_kind_ == WidgetValueKind::kOption && options->options.size() == 3) {
    if (status && status->shows_status) {
      status_mode_ = true;
      shown_ = status->text;
      text_colours_[kLookNormal] = text_colours_[kLookOver] = text_colours_[kLookFocused] = status->colour;
      view->SetDrawShadow(false);
      view->SetDrawBorder(false);
      if (button != nullptr) button->GetView()->SetVisible(false);
    } else {
      status_mode_ = false;
      text_colours_[kLookNormal] = saved_text_colours_[0];
      text_colours_[kLookFocused] = saved_text_colours_[1];
      text_colours_[kLookDisabled] = saved_text_colours_[2];
      text_colours_[kLookOver] = saved_text_colours_[3];
      view->SetDrawShadow(true);
      view->SetDrawBorder(true);
      if (button != nullptr) button->GetView()->SetVisible(true);
    }
  } else if (const auto tag = ParseColourTag(shown_)) {
    shown_ = tag->text;
    for (const Look look : {kLookNormal, kLookFocused, kLookOver, kLookOverFocused})
      text_colours_[look] = tag->text_colour;
    for (const Look look : {kLookNormal, kLookFocused, kLookOverFocused}) fill_colours_[look] = tag->background;
  }
  if (!shown_.empty()) element->SetText(shown_);
  UpdateAppearance();
}

void COptionSelector::SetState(ControlState state) {
  CControl::SetState(state);
  CView* view = GetView();
  CView* text = text_view();
  CPushButton* button = button_.get();
  CListBox* list = list_.get();
  if (view == nullptr || text == nullptr || button == nullptr || list == nullptr) return;
  CView* lv = list->GetView();
  if (state == ControlState::kHidden) {
    view->SetVisible(false);
    text->SetVisible(false);
    button->GetView()->SetVisible(false);
    lv->SetVisible(false);
    lv->SendToBack();
    lv->SetFocusable(false);
    return;
  }
  view->SetVisible(true);
  text->SetVisible(true);
  button->GetView()->SetVisible(true);
  lv->BringToFront();
  lv->SetFocusable(true);
  UpdateAppearance();
  if (status_mode_) {
    view->SetDrawShadow(false);
    view->SetDrawBorder(false);
    button->SetState(ControlState::kHidden);
  } else {
    button->SetState(state);
    view->SetDrawShadow(true);
    view->SetDrawBorder(true);
  }
}

void COptionSelector::UpdateAppearance() {
  CView* view = GetView();
  CView* text = text_view();
  if (view == nullptr || text == nullptr) return;
  uint32_t colour;
  Look look;
  if (state_ == ControlState::kDisabled && text_colours_[kLookDisabled] != 0) {
    colour = text_colours_[kLookDisabled];
    look = kLookDisabled;
  } else if (pointer_over_ && text_colours_[kLookOver] != 0) {
    colour =
        focused_ && text_colours_[kLookOverFocused] != 0 ? text_colours_[kLookOverFocused] : text_colours_[kLookOver];
    look = focused_ ? kLookOverFocused : kLookOver;
  } else if (focused_ && text_colours_[kLookFocused] != 0) {
    colour = text_colours_[kLookFocused];
    look = kLookFocused;
  } else {
    colour = text_colours_[kLookNormal];
    look = kLookNormal;
  }
  if (colour != 0 && colour != text->GetForeground()) {
    text->SetForeground(colour);
    text->Invalidate();
  }
  bool changed = false;
  if (const uint32_t c = outline_colours_[look]; c != 0 && c != border_colour_) {
    border_colour_ = c;
    changed = true;
  }
  if (const uint32_t c = fill_colours_[look]; c != 0 && c != fill_colour_) {
    fill_colour_ = c;
    changed = true;
  }
  if (changed) view->Invalidate();
}

}  // namespace kova::toolkit
