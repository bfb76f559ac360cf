#include "toolkit/controls/icon_text_button.h"

#include "platform/efi/simple_text_input.h"
#include "toolkit/controls/label_attributes.h"

namespace kova::toolkit {

namespace {
constexpr uint8_t kMarkedAlpha = 100;
constexpr uint32_t kMarkedBackgroundAlpha = 0x14;
}  // namespace

CIconTextButton::CIconTextButton(CView* parent) : CControl(parent) {
  CView* content = content_view();
  CView* text_view = CView::Create(content).get();
  text_view_ = text_view;
  icon_view_ = CView::Create(content).get();
  badge_view_ = CView::Create(content).get();
  const Ref<CTextElement> label = MakeRef<CTextElement>(text_view);
  label_ = label.get();
  label->SetTextSize(GetScaleFactors().Y(20));
  label->GetView()->SetForeground(0xFF404040);
  label->GetView()->SetAutoSize(true);
  label->GetView()->SetAutoHeight(true);
  saved_alpha_ = text_view->GetAlpha();
  if (CView* view = GetView()) view->SetFocusable(true);
  const WeakRef<CIconTextButton> self(this);
  trigger_ = MakeRef<CControlCallback>([self](uint32_t) {
    if (CIconTextButton* button = self.get()) button->InvokeAction(3);
  });
}

void CIconTextButton::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  CTextElement* label = label_.get();
  CView* text_view = text_view_.get();
  if (view == nullptr || label == nullptr || text_view == nullptr) return;
  CView* label_view = label->GetView();
  for (const AttributeNode& node : list) {
    if (ApplyLabelAttribute(*label, node)) continue;
    switch (node.id) {
      case attr::kAutoHeight:
        label_view->SetAutoHeight(node.Flag());
        break;
      case attr::kImageLayerAutoSize:
        text_view->SetAutoSize(node.Flag());
        break;
      case attr::kIconSize:
        if (CView* icon = icon_view_.get()) icon->SetBounds(icon->GetX(), icon->GetY(), node.I32(), node.I32());
        break;
      case attr::kButtonWidth:
        button_width_ = node.I32();
        view->SetWidth(button_width_);
        break;
      case attr::kIconLayout:
        layout_mode_ = node.U8();
        break;
      case attr::kActivateOnFocus:
        stored_flag_ = node.Flag();
        break;
      case attr::kFocusedTextBackground:
        focused_label_background_ = node.U32();
        break;
      case attr::kBadgeIcon:
        badge_id_ = node.U16();
        break;
      case attr::kBadgeHoverIcon:
        badge_hover_id_ = node.U16();
        if (CView* badge = badge_view_.get()) {
          badge->SetWidth(10);
          badge->SetHeight(10);
        }
        break;
      default:
        break;
    }
  }
  badge_enabled_ = badge_id_ != 0 && badge_hover_id_ != 0;
  for (const Look look : {kLookFocused, kLookDisabled, kLookOver, kLookOverFocused}) {
    has_image_[look] = HasLookImage(look);
  }
  if (font()) label->SetFontId(font());
  if (font_size() != 0) {
    label->SetTextSize(static_cast<int32_t>(font_size()));
    label_view->Invalidate();
  }
  if (background_colours_[kLookNormal] == 0) background_colours_[kLookNormal] = view->GetBgColour();
  if (label_background_ == 0) label_background_ = label_view->GetBgColour();
  saved_alpha_ = text_view->GetAlpha();
  label_view->SetHeight(view->GetHeight());
  label_view->SetWidth(view->GetWidth());
}

void CIconTextButton::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  CView* content = content_view();
  if (CView* text_view = text_view_.get(); text_view != nullptr && content != nullptr && !text_view->GetAutoSize()) {
    text_view->SetWidth(content->GetWidth());
  }
}

void CIconTextButton::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  CView* content = content_view();
  if (CView* text_view = text_view_.get(); text_view != nullptr && content != nullptr) {
    text_view->SetHeight(content->GetHeight());
  }
}

void CIconTextButton::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CView* view = GetView();
  CTextElement* label = label_.get();
  CView* text_view = text_view_.get();
  CView* icon = icon_view_.get();
  if (view == nullptr || label == nullptr || text_view == nullptr || icon == nullptr) return;
  if (!GetData()) return;
  auto made = WidgetValueToText(*GetData(), value_kind_, NumberDisplay::kSignedDecimal);
  if (!made) return;
  text_ = std::move(*made);
  CView* label_view = label->GetView();
  const bool any_icon = icons_[kIconNormal].id != 0 || icons_[kIconFocused].id != 0 || icons_[kIconOver].id != 0 ||
                        icons_[kIconDisabled].id != 0;
  if (layout_mode_ == 1 || layout_mode_ == 2) {
    label->SetText(text_);
    if (text_view->GetAutoSize()) {
      label_view->SetWidth(button_width_);
      label->SetText(text_);
      if (any_icon) {
        view->SetWidth(label_view->GetWidth() + icon->GetWidth() + 9);
        text_view->SetWidth(label_view->GetWidth());
        if (layout_mode_ == 1) {
          icon->SetX(2);
          text_view->SetX(icon->GetWidth() + 5);
        } else {
          text_view->SetX(2);
          icon->SetX(text_view->GetWidth() + 5);
        }
        label_view->SetY(view->GetHeight() / 2 - label_view->GetHeight() / 2);
        if (icon->GetHeight() < view->GetHeight()) icon->SetY(view->GetHeight() / 2 - icon->GetHeight() / 2);
      } else {
        view->SetWidth(label_view->GetWidth());
      }
    } else if (const CView* content = content_view(); content != nullptr) {
      // A button of its own size: a text too long for it ends in "..." where it would be cut, and the icon and the
      // text stand centred on its height.
      const int32_t room = content->GetWidth() - label_view->GetX();
      if (label_view->GetAutoSize() && room > 0 && label_view->GetWidth() > room) {
        std::u16string shown = text_;
        while (!shown.empty() && label_view->GetWidth() > room) {
          shown.pop_back();
          while (!shown.empty() && shown.back() == u' ') shown.pop_back();
          label->SetText(shown + u"...");
        }
      }
      const int32_t height = content->GetHeight();
      if (icon->GetHeight() < height) icon->SetY((height - icon->GetHeight()) / 2);
      if (label_view->GetHeight() < height) label_view->SetY((height - label_view->GetHeight()) / 2);
    }
  } else if (text_view->GetAutoSize()) {
    label_view->SetWidth(button_width_);
    label->SetText(text_);
    text_view->SetWidth(label_view->GetWidth());
    view->SetWidth(label_view->GetWidth());
  } else {
    label->SetText(text_);
  }
  if (CView* badge = badge_view_.get(); badge != nullptr && content_view() != nullptr) {
    badge->SetX(content_view()->GetWidth() - badge->GetWidth() - 5);
    badge->SetY(content_view()->GetHeight() / 2 - badge->GetHeight() / 2);
  }
}

void CIconTextButton::SetState(ControlState state) {
  CControl::SetState(state);
  if (state == ControlState::kHidden) {
    if (CView* view = GetView()) view->SetVisible(false);
  } else {
    UpdateAppearance();
  }
}

void CIconTextButton::ShowState(Look look, uint32_t background) {
  CView* view = GetView();
  CView* text_view = text_view_.get();
  if (view == nullptr || text_view == nullptr) return;
  if (has_image_[look] && ShowLookImage(look, text_view)) return;
  if (background != 0 && background != view->GetBgColour()) view->SetBgColour(background);
}

void CIconTextButton::ShowIcon(IconSlot icon) {
  if (layout_mode_ != 1 && layout_mode_ != 2) return;
  const ImageRef& ref = icons_[icon];
  CView* view = icon_view_.get();
  if (view == nullptr || ref.id == 0) return;
  view->SetImageById(ref.package, ref.id);
  view->ShowImage(true);
}

void CIconTextButton::SetLabelBackground(uint32_t colour, bool only_non_zero) {
  CTextElement* label = label_.get();
  if (label == nullptr || (only_non_zero && colour == 0)) return;
  if (label->GetView()->GetBgColour() != colour) label->GetView()->SetBgColour(colour);
}

void CIconTextButton::SetTextColour(uint32_t colour) {
  CTextElement* label = label_.get();
  if (label == nullptr || colour == 0 || label->GetView()->GetForeground() == colour) return;
  label->GetView()->SetForeground(colour);
  label->GetView()->Invalidate();
}

void CIconTextButton::UpdateAppearance() {
  CView* text_view = text_view_.get();
  CView* badge = badge_view_.get();
  if (text_view == nullptr || badge == nullptr) return;
  if (state_ == ControlState::kDisabled) {
    ShowState(kLookDisabled, background_colours_[kLookDisabled]);
    text_view->SetAlpha(saved_alpha_);
    SetTextColour(text_colours_[kLookDisabled]);
    ShowIcon(kIconDisabled);
    return;
  }
  if (pointer_over_) {
    const Look look = focused_ ? kLookOverFocused : kLookOver;
    ShowState(look, background_colours_[look]);
    text_view->SetAlpha(saved_alpha_);
    SetTextColour(text_colours_[look]);
    if (focused_) {
      SetLabelBackground(focused_label_background_, true);
    } else {
      SetLabelBackground(label_background_, false);
    }
    ShowIcon(kIconOver);
    if (badge_enabled_) {
      badge->SetImageById(icons_[kIconOver].package, badge_hover_ ? badge_hover_id_ : badge_id_);
      badge->ShowImage(true);
    }
    return;
  }
  if (focused_ || marked_) {
    if (!(has_image_[kLookFocused] && ShowLookImage(kLookFocused, text_view))) {
      CView* view = GetView();
      uint32_t colour = background_colours_[kLookFocused];
      if (!focused_) colour = (colour & 0x00FFFFFF) | (kMarkedBackgroundAlpha << 24);
      if (view != nullptr && background_colours_[kLookFocused] != 0 && view->GetBgColour() != colour) {
        view->SetBgColour(colour);
      }
    }
    text_view->SetAlpha(focused_ ? saved_alpha_ : kMarkedAlpha);
    SetTextColour(text_colours_[kLookFocused]);
    SetLabelBackground(focused_label_background_, true);
    ShowIcon(kIconFocused);
  } else {
    if (!ShowLookImage(kLookNormal, text_view)) {
      text_view->ShowImage(false);
      if (CView* view = GetView(); view != nullptr && view->GetBgColour() != background_colours_[kLookNormal]) {
        view->SetBgColour(background_colours_[kLookNormal]);
      }
    }
    text_view->SetAlpha(saved_alpha_);
    SetTextColour(text_colours_[kLookNormal]);
    SetLabelBackground(label_background_, false);
    ShowIcon(kIconNormal);
  }
  if (badge_enabled_) badge->ShowImage(false);
}

bool CIconTextButton::InActionArea(int32_t x, int32_t y) const {
  const CView* content = content_view();
  if (content == nullptr) return false;
  return content->GetWidth() - kActionArea < x && x <= content->GetWidth() && 0 < y && y <= content->GetHeight();
}

void CIconTextButton::InvokeAction(uint32_t detail) { Report(WidgetActionCode::kCommit, detail); }

void CIconTextButton::OnClick(const PointerEvent& event) {
  if (IsInactive()) return;
  if (InActionArea(event.x, event.y)) InvokeAction(0);
}

void CIconTextButton::OnThirdButton(const PointerEvent& event) {
  if (IsInactive()) return;
  const Ref<CIconTextButton> keep(this);
  if (!InActionArea(event.x, event.y)) InvokeAction(3);
  if (GetView() != nullptr) UpdateAppearance();
}

void CIconTextButton::OnPointerEnter(const PointerEvent& event) {
  if (IsInactive()) return;
  const CView* content = content_view();
  if (content == nullptr) return;
  const int32_t w = content->GetWidth(), h = content->GetHeight();
  const bool hot = w - 15 < event.x && event.x <= w - 5 && h / 2 - 5 < event.y && event.y <= h / 2 + 10;
  if (hot != badge_hover_) {
    badge_hover_ = hot;
  } else if (pointer_over_) {
    return;
  }
  const Ref<CIconTextButton> keep(this);
  CControl::OnPointerEnter(event);
  UpdateAppearance();
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerEnter(event);
}

void CIconTextButton::OnPointerLeave(const PointerEvent& event) {
  if (IsInactive()) return;
  const Ref<CIconTextButton> keep(this);
  CControl::OnPointerLeave(event);
  badge_hover_ = false;
  UpdateAppearance();
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerLeave(event);
}

bool CIconTextButton::HandleKey(EngineAction action) {
  if (action == EngineAction::kEnter) return true;
  const uint16_t scan = GetLastKeyScanCode();
  if (scan == efi::scan::kF4 || scan == efi::scan::kDelete) {
    if (!IsInactive()) InvokeAction(scan == efi::scan::kF4 ? 3 : 0);
    return true;
  }
  return CControl::HandleKey(action);
}

void CIconTextButton::OnSetFocus() {
  const Ref<CIconTextButton> keep(this);
  CControl::OnSetFocus();
  if (GetView() != nullptr) Report(WidgetActionCode::kFocusGained, 1);
  if (GetView() != nullptr) UpdateAppearance();
}

void CIconTextButton::OnKillFocus() {
  const Ref<CIconTextButton> keep(this);
  CControl::OnKillFocus();
  badge_hover_ = false;
  if (GetView() != nullptr) UpdateAppearance();
}

void CIconTextButton::OnActiveChanged() {
  CControl::OnActiveChanged();
  UpdateAppearance();
}

void CIconTextButton::Activate() {
  const Ref<CIconTextButton> keep(this);
  const Ref<CControlCallback> trigger = trigger_;
  trigger->Invoke(0);
  if (GetView() != nullptr) UpdateAppearance();
}

}  // namespace kova::toolkit
