/*
 * Builds a button from an icon view and an image layer side by side in the content view, with the
 * title element inside the layer. Clicks, the Enter key and, in one mode, gaining the focus all
 * end in Activate, which reports the commit through a callback. Pointer, focus and state changes
 * lead to UpdateAppearance, which picks one look and applies its image, colours and icon. New
 * titles take the other path: the text is set first, then the icon layout sizes the views from the
 * measured title. The child views are held by weak references, so methods look them up again and
 * return early when one is gone.
 */
#include "toolkit/controls/push_button.h"

namespace kova::toolkit {

namespace {
// Alpha sits in the top byte of a colour, so 0x14 is 20 out of 255, about 8 percent opaque.
constexpr uint32_t kMarkedBackgroundAlpha = 0x14;
// A title beside its icon: the first of the two stands this far in from the button's edge, and the second starts
// this far past the first one's width.
constexpr int32_t kBesideEdge = 2;
constexpr int32_t kBesideGap = 5;
}  // namespace

// The title's parent is the image layer, not the content view, so moving the layer moves the title
// with it and the title's coordinates are relative to the layer.
CPushButton::CPushButton(CView* parent) : CControl(parent) {
  CView* content = content_view();
  if (content == nullptr) return;
  icon_view_ = CView::Create(content).get();
  CView* layer = CView::Create(content).get();
  image_layer_ = layer;
  const Ref<CTextElement> title = MakeRef<CTextElement>(layer);
  title_element_ = title.get();
  title->SetTextSize(GetScaleFactors().Y(20));
  title->SetHorizontalMode(1);
  if (CView* view = title->GetView()) {
    view->SetForeground(0xFF404040);
    view->SetAutoSize(true);
    view->SetAutoHeight(true);
  }
  if (CView* view = GetView()) view->SetFocusable(true);
  // Remembered so that ShowLook can bring the layer back to this alpha; SetProperties reads it
  // again after the attributes have been applied.
  image_alpha_ = layer->GetAlpha();
  // The button owns this callback, so a strong reference to the button inside it would form a
  // cycle and neither would ever be freed.
  WeakRef<CPushButton> self(this);
  press_callback_ = MakeRef<CControlCallback>([self](uint32_t) {
    if (CPushButton* button = self.get()) button->Press();
  });
}

CView* CPushButton::title_view() const {
  CTextElement* title = title_element_.get();
  return title != nullptr ? title->GetView() : nullptr;
}

bool CPushButton::HasAnyIcon() const {
  for (const ImageRef& icon : icons_) {
    if (icon.id != 0) return true;
  }
  return false;
}

// Handlers run by Report may release the button, hence the reference held for the whole call. The
// pointer-left report comes before the commit, and the commit is dropped if the view has gone by
// then.
void CPushButton::Press() {
  const Ref<CControl> keep(this);
  if (report_pointer_) Report(WidgetActionCode::kPointerLeft, 1, always_report_);
  if (GetView() == nullptr) return;
  Report(WidgetActionCode::kCommit, std::nullopt, always_report_);
}

// The callback is held locally as well as the button, so it outlives its own call even if a
// handler makes the button drop it. The look is refreshed only if the view survived the press.
void CPushButton::Activate() {
  const Ref<CControl> keep(this);
  const Ref<CControlCallback> callback = press_callback_;
  callback->Invoke(0);
  if (GetView() != nullptr) UpdateAppearance();
}

// With activate_on_focus_ the press belongs to gaining the focus, so a click that also brings the
// focus does not press a second time.
void CPushButton::OnClick(const PointerEvent& /*event*/) {
  if (IsInactive() || activate_on_focus_) return;
  Activate();
}

// A repeated enter is ignored while pointer_over_ is set, so the parent and the action callback
// hear of one entry once.
void CPushButton::OnPointerEnter(const PointerEvent& event) {
  if (IsInactive() || pointer_over_) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerEnter(event);
  UpdateAppearance();
  // The parent view gets the event too. The view is fetched afresh here and again before the
  // report, since the calls in between may have taken it away.
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerEnter(event);
  if (report_pointer_ && GetView() != nullptr) Report(WidgetActionCode::kPointerEntered, 0);
}

void CPushButton::OnPointerLeave(const PointerEvent& event) {
  if (IsInactive()) return;
  const Ref<CControl> keep(this);
  CControl::OnPointerLeave(event);
  UpdateAppearance();
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerLeave(event);
  if (report_pointer_ && GetView() != nullptr) Report(WidgetActionCode::kPointerLeft, 1);
}

// Enter counts as handled even when the button is inactive and nothing is pressed; other keys go
// to the base class.
bool CPushButton::HandleKey(EngineAction action) {
  if (action == EngineAction::kEnter) {
    // A greyed or hidden button that still holds the focus does not press.
    if (!IsInactive()) Activate();
    return true;
  }
  return CControl::HandleKey(action);
}

// Gaining the focus either presses the button or reports kFocusGained, never both from here.
void CPushButton::OnSetFocus() {
  const Ref<CControl> keep(this);
  CControl::OnSetFocus();
  if (activate_on_focus_) {
    if (!IsInactive()) Activate();
  } else {
    Report(WidgetActionCode::kFocusGained, 1);
  }
  if (GetView() != nullptr) UpdateAppearance();
}

void CPushButton::OnKillFocus() {
  const Ref<CControl> keep(this);
  CControl::OnKillFocus();
  // Losing the focus also ends the pointer-over state; otherwise UpdateAppearance would go on
  // choosing the pointer-over look.
  pointer_over_ = false;
  if (report_pointer_) Report(WidgetActionCode::kPointerLeft, 1);
  if (GetView() != nullptr) Report(WidgetActionCode::kFocusLost, 0);
  if (GetView() != nullptr) UpdateAppearance();
}

// The image layer follows the content's width, and a lone icon is centred again because its
// position depends on that width.
void CPushButton::OnWidthChanged() {
  CControl::OnWidthChanged();
  CView* content = content_view();
  if (CView* layer = image_layer_.get(); layer != nullptr && content != nullptr) layer->SetWidth(content->GetWidth());
  CentreLoneIcon();
}

void CPushButton::OnHeightChanged() {
  CControl::OnHeightChanged();
  CView* content = content_view();
  if (CView* layer = image_layer_.get(); layer != nullptr && content != nullptr) layer->SetHeight(content->GetHeight());
  CentreLoneIcon();
}

void CPushButton::CentreLoneIcon() {
  CView* content = content_view();
  CView* icon = icon_view_.get();
  // Applies only to the kAbove layout with an empty title; once there is a title, SetData places
  // the icon. Content 100 wide with an icon 40 wide puts the icon at x = 30.
  if (content == nullptr || icon == nullptr || icon_layout_ != IconLayout::kAbove || !title_.empty()) return;
  icon->SetX((content->GetWidth() - icon->GetWidth()) / 2);
  icon->SetY((content->GetHeight() - icon->GetHeight()) / 2);
}

void CPushButton::OnActiveChanged() {
  CControl::OnActiveChanged();
  UpdateAppearance();
}

// Attributes take effect in list order, so a later one overrides an earlier one on the same
// property. What depends on several of them, such as the title's size, is worked out after the
// loop.
void CPushButton::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  CView* title = title_view();
  CView* layer = image_layer_.get();
  CView* icon = icon_view_.get();
  CTextElement* element = title_element_.get();
  if (view == nullptr || title == nullptr || layer == nullptr || icon == nullptr || element == nullptr) return;
  // Values above 3 are held at 3, so 7 becomes 3 and the cast gets nothing larger.
  const auto placement = [](uint8_t value) { return static_cast<Align>(value <= 3 ? value : 3); };
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kTextAlign:
        title->SetHAlign(placement(node.U8()));
        break;
      case attr::kTextAlign2:
        title->SetVAlign(placement(node.U8()));
        break;
      case attr::kAutoHeight:
        title->SetAutoSize(false);
        layer->SetAutoHeight(true);
        break;
      case attr::kAutoSize:
        title->SetAutoSize(node.Flag());
        break;
      case attr::kTextX:
        title->SetX(node.I32());
        break;
      case attr::kImageLayerAutoSize:
        image_layer_auto_size_ = node.Flag();
        layer->SetAutoSize(image_layer_auto_size_);
        break;
      case attr::kIconSize:
        icon->SetWidth(node.I32());
        icon->SetHeight(node.I32());
        break;
      case attr::kButtonWidth:
        view->SetWidth(node.I32());
        // Kept apart from the view's width, which changes as the button is fitted to its title;
        // later titles are laid out from this configured width.
        button_width_ = node.I32();
        break;
      case attr::kIconLayout:
        // An out-of-range layout falls back to 0, kNone, rather than to the highest value as the
        // alignments do. SetText and SetData switch over just these four values.
        icon_layout_ = static_cast<IconLayout>(node.U8() <= 3 ? node.U8() : 0);
        break;
      case attr::kActivateOnFocus:
        activate_on_focus_ = node.Flag();
        break;
      case attr::kTextBackground:
        text_background_ = node.U32();
        break;
      case attr::kFocusedTextBackground:
        focused_text_background_ = node.U32();
        break;
      case attr::kAlwaysReport:
        always_report_ = node.Flag();
        break;
      case attr::kReportPointer:
        report_pointer_ = node.Flag();
        break;
      case attr::kWrappedTitle:
        title->SetAutoSize(false);
        title->SetAutoHeight(true);
        break;
      default:
        break;
    }
  }
  for (const Look look : {kLookFocused, kLookDisabled, kLookOver, kLookOverFocused}) {
    has_image_[look] = HasLookImage(look);
  }
  if (font_) element->SetFontId(*font_);
  // A size of 0 means none was given, and the size set in the constructor stays.
  if (font_size_ != 0) {
    element->SetTextSize(static_cast<int32_t>(font_size_));
    title->Invalidate();
  }
  // Zero stands for unset here: the colours the views have now become the plain ones, so that the
  // normal look can restore them after another look has changed them.
  if (background_colours_[kLookNormal] == 0) background_colours_[kLookNormal] = view->GetBgColour();
  if (text_background_ == 0) text_background_ = title->GetBgColour();
  image_alpha_ = layer->GetAlpha();
  // The title takes the button's full height and the width right of its own x: a button 200 wide
  // with the title at x = 10 gives 190. The loop above may set both inputs, so this has to follow
  // it.
  title->SetHeight(view->GetHeight());
  title->SetWidth(view->GetWidth() - title->GetX());
  CentreLoneIcon();
}

// With an icon 24 wide and a title 80 wide the button becomes 2 + 24 + 5 + 80 + 2 = 113. kLeft
// then puts the icon at 2 and the layer at 29; otherwise the layer stands at 2 and the icon at 85.
void CPushButton::PlaceBeside(CView* view, CView* title, CView* layer, CView* icon) {
  view->SetWidth(kBesideEdge + icon->GetWidth() + kBesideGap + title->GetWidth() + kBesideEdge);
  layer->SetWidth(title->GetWidth());
  if (icon_layout_ == IconLayout::kLeft) {
    icon->SetX(kBesideEdge);
    layer->SetX(icon->GetWidth() + kBesideGap);
  } else {
    layer->SetX(kBesideEdge);
    icon->SetX(layer->GetWidth() + kBesideGap);
  }
  title->SetY(view->GetHeight() / 2 - title->GetHeight() / 2);
  // An icon as tall as the button or taller keeps its y, which avoids a negative offset. In a
  // button 40 high, an icon 24 high goes to 20 - 12 = 8.
  if (icon->GetHeight() < view->GetHeight()) icon->SetY(view->GetHeight() / 2 - icon->GetHeight() / 2);
}

// The order matters: the width is given first, the text may then resize the title, and only after
// that are the title's measurements read for the layout.
void CPushButton::FitBesideIcon(int32_t title_width, CView* view, CView* title, CView* layer, CView* icon) {
  title->SetWidth(title_width);
  SetTitleText();
  if (HasAnyIcon()) {
    PlaceBeside(view, title, layer, icon);
  } else {
    view->SetWidth(title->GetWidth());
  }
}

void CPushButton::FitToTitle(CView* view, CView* title, CView* layer) {
  title->SetWidth(button_width_);
  SetTitleText();
  layer->SetWidth(title->GetWidth());
  view->SetWidth(title->GetWidth());
}

void CPushButton::SetTitleText() {
  CTextElement* element = title_element_.get();
  if (element == nullptr) return;
  element->SetText(title_);
  // The title's placement in the image layer follows its new size.
  if (CView* title = title_view()) title->ApplyAlign();
}

// For kAbove this changes the text but does not restack icon and title; SetData does that.
void CPushButton::SetText(std::u16string_view text) {
  CView* view = GetView();
  CView* title = title_view();
  CView* layer = image_layer_.get();
  CView* icon = icon_view_.get();
  CTextElement* element = title_element_.get();
  if (text.empty() || view == nullptr || title == nullptr || layer == nullptr || icon == nullptr ||
      element == nullptr) {
    return;
  }
  switch (icon_layout_) {
    case IconLayout::kNone:
    case IconLayout::kAbove:
      title_ = text;
      if (image_layer_auto_size_) {
        FitToTitle(view, title, layer);
      } else {
        SetTitleText();
      }
      return;
    case IconLayout::kLeft:
    case IconLayout::kRight:
      // Without a self-sizing image layer there is no rule for placing the title beside the icon: nothing changes.
      if (!image_layer_auto_size_) return;
      title_ = text;
      FitBesideIcon(button_width_, view, title, layer, icon);
      return;
  }
}

void CPushButton::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CView* view = GetView();
  CView* title = title_view();
  CView* layer = image_layer_.get();
  CView* icon = icon_view_.get();
  CTextElement* element = title_element_.get();
  if (!data_ || view == nullptr || title == nullptr || layer == nullptr || icon == nullptr || element == nullptr) {
    // Without data the previous title stays, unlike a value that cannot be turned into text, which
    // clears it.
    return;
  }
  auto made = WidgetValueToText(*data_, value_kind_, NumberDisplay::kSignedDecimal);
  if (!made) {
    // The old title is gone; the element shows nothing rather than a stale text.
    title_.clear();
    SetTitleText();
    return;
  }
  title_ = std::move(*made);
  switch (icon_layout_) {
    case IconLayout::kAbove:
      title->SetWidth(button_width_);
      SetTitleText();
      if (HasAnyIcon()) {
        view->SetWidth(button_width_);
        // The icon is stacked on the title. With a button width of 200, an icon of 48 by 48 and a
        // title of 60 by 20, the button is 68 high, the icon is at x = 76, the layer starts at y =
        // 48 and the title is at x = 70 within it.
        view->SetHeight(icon->GetHeight() + title->GetHeight());
        icon->SetX(button_width_ / 2 - icon->GetWidth() / 2);
        icon->SetY(0);
        layer->SetBounds(0, icon->GetHeight(), button_width_, title->GetHeight());
        title->SetX(button_width_ / 2 - title->GetWidth() / 2);
        title->SetY(0);
      }
      break;
    case IconLayout::kLeft:
    case IconLayout::kRight:
      if (image_layer_auto_size_) {
        FitBesideIcon(button_width_, view, title, layer, icon);
      } else {
        // The title is offered what the icon and the gap leave of the current width: 200 - 24 - 5
        // = 171 for an icon 24 wide.
        const int32_t width = view->GetWidth() - icon->GetWidth() - kBesideGap;
        layer->SetWidth(width);
        FitBesideIcon(width, view, title, layer, icon);
      }
      break;
    case IconLayout::kNone:
      if (image_layer_auto_size_) {
        FitToTitle(view, title, layer);
      } else {
        SetTitleText();
        // The button grows for a taller title but does not shrink for a lower one. A title 30 high
        // in a button 24 high makes it 34, and the layer follows.
        if (view->GetAutoHeight() && title->GetHeight() > view->GetHeight()) {
          view->SetHeight(title->GetHeight() + 4);
          layer->SetHeight(view->GetHeight());
        }
      }
      break;
  }
}

void CPushButton::SetState(ControlState state) {
  CControl::SetState(state);
  // Hiding needs no look, so none is worked out; any other state chooses one anew.
  if (state == ControlState::kHidden) {
    if (CView* view = GetView()) view->SetVisible(false);
  } else {
    UpdateAppearance();
  }
}

void CPushButton::SetBitmapA(ByteView bytes, uint16_t id) {
  SetPointerOverImage(bytes, id);
  // SetProperties works out these flags from the attributes, so an image supplied afterwards has
  // to set its own.
  has_image_[kLookOver] = true;
}

void CPushButton::SetBitmapB(ByteView bytes, uint16_t id) {
  SetFocusedImage(bytes, id);
  has_image_[kLookFocused] = true;
}

void CPushButton::ShowIcon(IconSlot slot) {
  CView* icon = icon_view_.get();
  if (icon == nullptr || icon_layout_ == IconLayout::kNone) return;
  const ImageRef& ref = icons_[slot];
  // A slot without an icon leaves the one already showing in place.
  if (ref.id == 0) return;
  icon->SetImageById(ref.package, ref.id);
  icon->ShowImage(true);
}

// The first match wins: disabled or dimmed, then pointer-over with focus, pointer-over, focus,
// marked, normal. A disabled button under the pointer therefore still looks disabled. The check
// for views comes first because the helpers use them without testing.
void CPushButton::UpdateAppearance() {
  CControl::UpdateAppearance();
  if (GetView() == nullptr || title_view() == nullptr || image_layer_.get() == nullptr) return;
  if (state_ == ControlState::kDisabled || dimmed_) {
    ShowLook({kLookDisabled, kIconDisabled, TitleBackground::kUnchanged});
  } else if (pointer_over_ && focused_) {
    ShowLook({kLookOverFocused, kIconOverFocused, TitleBackground::kFocused});
  } else if (pointer_over_) {
    ShowLook({kLookOver, kIconOver, TitleBackground::kPlain});
  } else if (focused_) {
    ShowLook({kLookFocused, kIconFocused, TitleBackground::kFocused});
  } else if (marked_) {
    ShowMarkedLook();
  } else {
    ShowLook({kLookNormal, kIconNormal, TitleBackground::kPlain});
  }
}

void CPushButton::ShowLook(const LookState& state) {
  CView* view = GetView();
  CView* title = title_view();
  CView* layer = image_layer_.get();
  const uint32_t background = background_colours_[state.look];
  // The background colour matters only when the look has no image to show.
  if (!ShowLookImage(state.look, layer)) {
    if (state.look == kLookNormal) {
      // The normal look is the one that every other gives way to: it drops their image, and its colour stands even
      // when it is none.
      if (layer->IsImageShown()) layer->ShowImage(false);
      if (background != view->GetBgColour()) view->SetBgColour(background);
    } else {
      SetButtonBackground(background);
    }
  }
  if (layer->GetAlpha() != image_alpha_) layer->SetAlpha(image_alpha_);
  SetTitleColour(text_colours_[state.look]);
  switch (state.title_background) {
    case TitleBackground::kUnchanged:
      break;
    case TitleBackground::kPlain:
      if (text_background_ != title->GetBgColour()) title->SetBgColour(text_background_);
      break;
    case TitleBackground::kFocused:
      SetFocusedTitleBackground();
      break;
  }
  ShowIcon(state.icon);
}

void CPushButton::ShowMarkedLook() {
  // Marked without focus: the focused look, faint.
  const uint32_t focused = background_colours_[kLookFocused];
  // The zero test must come before the alpha is merged in, or an unset colour would turn into
  // 0x14000000, a faint black. A focused colour of 0xFF3366CC becomes 0x143366CC.
  if (!ShowLookImage(kLookFocused, image_layer_.get()) && focused != 0) {
    SetButtonBackground((focused & 0x00FFFFFF) | (kMarkedBackgroundAlpha << 24));
  }
  SetTitleColour(marked_text_colour_);
  SetFocusedTitleBackground();
  ShowIcon(kIconFocused);
}

// Zero means the look has no colour of its own, so the background of the look before it remains.
void CPushButton::SetButtonBackground(uint32_t colour) {
  CView* view = GetView();
  if (colour != 0 && colour != view->GetBgColour()) view->SetBgColour(colour);
}

// A zero colour keeps the title's present one, and the title is redrawn only when the colour
// really changes.
void CPushButton::SetTitleColour(uint32_t colour) {
  CView* title = title_view();
  if (colour == 0 || colour == title->GetForeground()) return;
  title->SetForeground(colour);
  title->Invalidate();
}

void CPushButton::SetFocusedTitleBackground() {
  CView* title = title_view();
  if (focused_text_background_ != 0 && focused_text_background_ != title->GetBgColour()) {
    title->SetBgColour(focused_text_background_);
  }
}

}  // namespace kova::toolkit
