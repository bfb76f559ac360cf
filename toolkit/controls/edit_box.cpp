#include "toolkit/controls/edit_box.h"

#include <algorithm>

#include "common/wide_text.h"

namespace kova::toolkit {

namespace {
uint32_t edit_key_busy_flags = 0;
constexpr char16_t kRefusedCharacter = 0x2000;

bool IsSigned(WidgetValueKind kind) { return IsSignedKind(kind); }

bool Less(WidgetValueKind kind, uint64_t a, uint64_t b) {
  return IsSigned(kind) ? static_cast<int64_t>(a) < static_cast<int64_t>(b) : a < b;
}
}  // namespace

uint32_t GetEditKeyBusyFlags() { return edit_key_busy_flags; }

CEditBox::CEditBox(CView* parent) : CControl(parent) {
  if (CView* content = content_view()) {
    const Ref<CTextElement> element = MakeRef<CTextElement>(content);
    text_element_ = element.get();
    element->SetTextSize(GetScaleFactors().Y(20));
    element->SetHorizontalMode(0);
  }
  border_colour_ = outline_colours_[kLookNormal];
  fill_colour_ = 0x33FFFFFF;
  if (CView* view = GetView()) {
    view->SetDrawShadow(true);
    view->SetDrawBorder(true);
    view->SetDrawFill(true);
  }
}

CView* CEditBox::text_view() const {
  CTextElement* element = text_element_.get();
  return element != nullptr ? element->GetView() : nullptr;
}

std::u16string CEditBox::shown_text() const {
  if (IsPassword()) return std::u16string(edit_.size(), kMaskCharacter);
  // A box that cannot edit its kind (or has no room) still shows the value's text.
  if (max_length_ == 0) return committed_;
  return edit_;
}

NumericRange CEditBox::Range() const {
  if (const auto* range = std::get_if<NumericRange>(&value_record_)) return *range;
  return {};
}

std::optional<uint64_t> CEditBox::Parse(std::u16string_view text) const {
  const TextToValue parsed = WidgetTextToValue(text, value_kind_, display_);
  if (parsed.outcome != TextToValue::Outcome::kValue || parsed.value.size() < 8) return std::nullopt;
  return LoadUnaligned<uint64_t>(parsed.value.data());
}

std::optional<std::u16string> CEditBox::Format(uint64_t value) const {
  Bytes bytes;
  AppendBytes(bytes, value);
  return WidgetValueToText(bytes, value_kind_, display_);
}

void CEditBox::SetValueKind(WidgetValueKind kind) {
  CControl::SetValueKind(kind);
  if (IsNumericKind(kind)) {
    const auto* range = std::get_if<NumericRange>(&value_record_);
    if (range == nullptr) return;
    display_ = range->display;
    const auto digits = [&](uint64_t v) {
      Bytes bytes;
      AppendBytes(bytes, v);
      return CountValueDigits(bytes, display_, IsSigned(kind) ? WidgetValueKind::kI64 : WidgetValueKind::kU64);
    };
    min_length_ = digits(range->minimum);
    // The field holds the longer of the two bounds: -100..50 needs four characters, a maximum of 0 still one.
    max_length_ = std::max<uint16_t>({min_length_, digits(range->maximum), 1});
  } else if (kind == WidgetValueKind::kText || kind == WidgetValueKind::kPassword) {
    const auto* range = std::get_if<TextLengthRange>(&value_record_);
    if (range == nullptr) return;
    min_length_ = range->min_length;
    max_length_ = range->max_length;
  } else {
    min_length_ = 0;
    max_length_ = 0;
  }
}

void CEditBox::Show() {
  CTextElement* element = text_element_.get();
  if (element == nullptr) return;
  element->SetText(shown_text());
  if (CView* view = GetView(); view != nullptr && text_view() != nullptr) view->Invalidate();
}

void CEditBox::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  edit_.clear();
  if (data_) {
    if (auto text = WidgetValueToText(*data_, value_kind_, display_)) committed_ = std::move(*text);
    if (max_length_ != 0) edit_ = committed_.substr(0, max_length_);
  }
  Show();
  CView* view = GetView();
  CView* text = text_view();
  if (view == nullptr || text == nullptr) return;
  if (text->GetAutoHeight()) view->SetHeight(text->GetHeight() + 2 * content_inset_y_);
  if (text->GetAutoWidth()) view->SetWidth(text->GetWidth() + 2 * content_inset_x_);
}

bool CEditBox::ReportEditBegan() {
  if (!callback_) return true;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  callback(action_id_, WidgetActionCode::kEditBegan, nullptr);
  return GetView() != nullptr;
}

bool CEditBox::IsInRange(uint64_t value) const {
  const NumericRange range = Range();
  return !Less(value_kind_, value, range.minimum) && !Less(value_kind_, range.maximum, value);
}

uint64_t CEditBox::StepValue(uint64_t value, EngineAction action) const {
  const NumericRange range = Range();
  if (range.step == 0) return value;
  // Compared on the mathematical values: a step never wraps at the type's width.
  if (IsSigned(value_kind_)) {
    const __int128 v = static_cast<int64_t>(value), step = static_cast<__int128>(range.step);
    const __int128 next = action == EngineAction::kPlus ? v + step : v - step;
    if (next > static_cast<int64_t>(range.maximum) || next < static_cast<int64_t>(range.minimum)) return value;
    return static_cast<uint64_t>(static_cast<int64_t>(next));
  }
  const unsigned __int128 v = value, step = range.step;
  if (action == EngineAction::kPlus) return v + step > range.maximum ? value : static_cast<uint64_t>(v + step);
  return v < step || v - step < range.minimum ? value : static_cast<uint64_t>(v - step);
}

bool CEditBox::SnapToStep(uint64_t& value) const {
  const NumericRange range = Range();
  if (range.step == 0) return false;
  const uint64_t offset = value - range.minimum;  // the value is in range, so this is the distance
  const uint64_t remainder = offset % range.step;
  if (remainder == 0) return false;
  value -= remainder;
  return true;
}

void CEditBox::WipeText() {
  WipeString(edit_);
  WipeString(committed_);
  Show();
}

void CEditBox::RestoreFromCommitted() { edit_ = committed_.substr(0, max_length_); }

bool CEditBox::Commit() {
  const Ref<CControl> keep(this);
  if (!HasEditText()) return false;
  bool taken = true;
  if (IsPassword()) {
    taken = false;
    for (CView* v = GetView()->GetParent(); v != nullptr && !taken; v = v->GetParent()) {
      taken = v->HandleKey(EngineAction::kDown);
      if (GetView() == nullptr) return taken;
    }
    if (reports_password_) {
      Bytes text = TextValue(edit_);
      ReportValue(WidgetActionCode::kCommit, text);
      // The report's copy of the password is overwritten before it goes back to the pool.
      volatile uint8_t* bytes = text.data();
      for (size_t i = 0; i < text.size(); ++i) bytes[i] = 0;
    }
  } else if (IsText()) {
    if (edit_.size() >= min_length_ && edit_.size() <= max_length_) {
      if (callback_) {
        const Bytes value = TextValue(edit_);
        WidgetEventData data{0, value};
        const ControlActionCallback callback = callback_;
        callback(action_id_, WidgetActionCode::kCommit, &data);
        if (GetView() == nullptr) return true;
      }
      committed_ = edit_;
    } else {
      RestoreFromCommitted();
    }
  } else if (IsNumber()) {
    const auto value = Parse(edit_);
    // A field's least length counts only for a minimum that has no minus sign.
    const bool long_enough = Less(value_kind_, Range().minimum, 0) || edit_.size() >= min_length_;
    if (value && long_enough && IsInRange(*value)) {
      uint64_t snapped = *value;
      if (SnapToStep(snapped)) {
        if (auto text = Format(snapped); text && text->size() <= max_length_) edit_ = committed_ = *text;
      }
      edited_ = false;
      if (const auto final_value = Parse(edit_)) {
        const Bytes bytes(reinterpret_cast<const uint8_t*>(&*final_value),
                          reinterpret_cast<const uint8_t*>(&*final_value) + NumericWidth(value_kind_));
        ReportValue(WidgetActionCode::kCommit, bytes);
        if (GetView() == nullptr) return true;
      }
      committed_ = edit_;
    } else {
      edited_ = false;
      if (CUiHost* host = GetUiApp().host()) host->ShowRangeError(GetView());
      if (GetView() == nullptr) return true;
      RestoreFromCommitted();
    }
  }
  if (CUiHost* host = GetUiApp().host()) host->CloseInputPanel();
  edited_ = false;
  return taken;
}

bool CEditBox::EnterCharacter(EngineAction action, bool password_sign) {
  const Ref<CControl> keep(this);
  if (!password_sign) {
    if (GetLastKeyScanCode() != 0) return CControl::HandleKey(action);
    if (!HasEditText()) return false;  // nothing bound, or no room at all
    const bool replaces = type_over_ && !edited_ && !edit_.empty();
    if (edit_.size() >= max_length_ && !replaces) return CControl::HandleKey(action);
  }
  char16_t c = GetLastKeyChar();
  if (c == 0) return false;
  if (!password_sign) {
    if (!ReportEditBegan()) return true;
    if (!edited_ && type_over_ && !edit_.empty()) edit_.clear();
    edited_ = true;
  }
  if (IsPassword()) {
    if (callback_) {
      WidgetEventData data{c, {}};
      const ControlActionCallback callback = callback_;
      callback(action_id_, static_cast<WidgetActionCode>(action), &data);
      if (GetView() == nullptr) return true;
      c = static_cast<char16_t>(data.number);
    }
    if (c == 0 || c == kRefusedCharacter) return false;
  }
  if (IsText() || IsPassword()) {
    edit_.push_back(c);
  } else if (IsNumber()) {
    if (c >= u'0' && c <= u'9' && display_ != NumberDisplay::kHex) {
      edit_.push_back(c);
    } else if (display_ == NumberDisplay::kHex &&
               ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f'))) {
      edit_.push_back(c >= u'a' ? static_cast<char16_t>(c - u'a' + u'A') : c);
    }
  }
  return true;
}

bool CEditBox::PlusMinus(EngineAction action) {
  const Ref<CControl> keep(this);
  if (IsPassword()) {
    if (GetLastKeyScanCode() != 0 || !HasEditText() || edit_.size() >= max_length_) return false;
    return EnterCharacter(action, true);
  }
  if (IsNumber() && !committed_.empty()) {
    if (!ReportEditBegan()) return false;
    if (const auto value = Parse(committed_)) {
      if (auto text = Format(StepValue(*value, action)); text && text->size() <= max_length_) {
        edit_ = committed_ = *text;
        Show();
      }
    }
    if (type_over_) Commit();
    return false;
  }
  if (IsText()) {
    if (type_over_) {
      const uint32_t bit = action == EngineAction::kPlus ? 1u : 2u;
      edit_key_busy_flags |= bit;
      Commit();
      edit_key_busy_flags &= ~bit;
    } else {
      EnterCharacter(EngineAction::kLetter, false);
    }
  }
  return false;
}

bool CEditBox::Backspace() {
  const Ref<CControl> keep(this);
  if (edit_.empty()) return false;
  if (!edited_ && !ReportEditBegan()) return true;
  edit_.pop_back();
  edited_ = true;
  if (IsPassword() && callback_) {
    WidgetEventData data{GetLastKeyChar(), {}};
    const ControlActionCallback callback = callback_;
    callback(action_id_, static_cast<WidgetActionCode>(EngineAction::kBackspace), &data);
  }
  return true;
}

bool CEditBox::HandleKey(EngineAction action) {
  const Ref<CControl> keep(this);
  const bool inactive = state_ == ControlState::kDisabled || state_ == ControlState::kHidden;
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kRight:
    case EngineAction::kUp:
    case EngineAction::kDown:
    case EngineAction::kTab:
      return CControl::HandleKey(action);
    default:
      break;
  }
  // A greyed or hidden box that still holds the focus takes navigation only.
  if (inactive) return CControl::HandleKey(action);
  bool taken;
  switch (action) {
    case EngineAction::kEnter:
      taken = Commit();
      break;
    case EngineAction::kPlus:
    case EngineAction::kMinus:
      taken = PlusMinus(action);
      break;
    case EngineAction::kBackspace:
      taken = Backspace();
      break;
    case EngineAction::kSpace:
      taken = IsText() && HasEditText() && edit_.size() < max_length_;
      if (taken) {
        edited_ = true;
        edit_.push_back(u' ');
      }
      break;
    default:
      taken = EnterCharacter(action, false);
      break;
  }
  if (GetView() != nullptr) Show();
  return taken;
}

void CEditBox::OnClick(const PointerEvent& /*event*/) {
  if (state_ != ControlState::kNormal) return;
  if (CUiHost* host = GetUiApp().host()) {
    const bool decimal = !IsText() && !IsPassword() && display_ != NumberDisplay::kHex;
    host->OpenInputPanel(decimal ? 1 : 3);
  }
  if (GetView() != nullptr) UpdateAppearance();
}

void CEditBox::OnLButtonUpElsewhere(const PointerEvent& /*event*/) {
  if (state_ != ControlState::kNormal) return;
  const Ref<CControl> keep(this);
  if (CUiHost* host = GetUiApp().host()) host->CloseInputPanel();
  if (type_over_ && edited_) {
    HandleKey(EngineAction::kEnter);
    edited_ = false;
  }
  if (GetView() != nullptr) UpdateAppearance();
}

void CEditBox::OnPointerEnter(const PointerEvent& event) {
  if (state_ != ControlState::kNormal || pointer_over_) return;
  CControl::OnPointerEnter(event);
  pointer_over_ = true;
  UpdateAppearance();
}

void CEditBox::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  CControl::OnPointerLeave(event);
  pointer_over_ = false;
  UpdateAppearance();
}

void CEditBox::OnSetFocus() {
  CControl::OnSetFocus();
  UpdateAppearance();
}

void CEditBox::OnKillFocus() {
  const Ref<CControl> keep(this);
  CControl::OnKillFocus();
  if (edit_.empty() && !committed_.empty() && HasEditText()) {
    RestoreFromCommitted();
    Show();
  }
  if (type_over_ && edited_) {
    HandleKey(EngineAction::kEnter);
    edited_ = false;
  }
  if (GetView() == nullptr) return;
  UpdateAppearance();
  if (CUiHost* host = GetUiApp().host()) host->CloseInputPanel();
}

void CEditBox::OnWidthChanged() {
  CControl::OnWidthChanged();
  CView* text = text_view();
  if (text != nullptr && !text->GetAutoWidth() && content_view() != nullptr) text->SetWidth(content_view()->GetWidth());
}

void CEditBox::OnHeightChanged() {
  CControl::OnHeightChanged();
  CView* text = text_view();
  if (text != nullptr && !text->GetAutoHeight() && content_view() != nullptr) {
    text->SetHeight(content_view()->GetHeight());
  }
}

void CEditBox::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CTextElement* element = text_element_.get();
  CView* text = text_view();
  CView* view = GetView();
  if (element == nullptr || text == nullptr || view == nullptr) return;
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kTextAlign:
        element->SetHorizontalMode(node.U8());
        text->Invalidate();
        break;
      case attr::kTextX:
        text->SetX(node.I32());
        break;
      case attr::kTypeOver:
        type_over_ = true;
        break;
      default:
        break;
    }
  }
  if (font_) element->SetFontId(*font_);
  if (font_size_ != 0) element->SetTextSize(static_cast<int32_t>(font_size_));
  if (text_colours_[kLookNormal] != 0) text->SetForeground(text_colours_[kLookNormal]);
  if (background_colours_[kLookNormal] == 0) background_colours_[kLookNormal] = view->GetBgColour();
}

void CEditBox::SetState(ControlState state) {
  CControl::SetState(state);
  if (state == ControlState::kHidden) {
    if (CView* view = GetView()) view->SetVisible(false);
  } else {
    UpdateAppearance();
  }
}

void CEditBox::UpdateAppearance() {
  CView* view = GetView();
  CView* text = text_view();
  if (view == nullptr || text == nullptr) return;
  Look look;
  Look colours;  // the background and text colours of the two pointer looks are shared
  if (state_ == ControlState::kDisabled) {
    look = colours = kLookDisabled;
  } else if (pointer_over_) {
    look = focused_ ? kLookOverFocused : kLookOver;
    colours = kLookOver;
  } else if (focused_) {
    look = colours = kLookFocused;
  } else {
    look = colours = kLookNormal;
  }
  const uint32_t background = background_colours_[colours];
  if ((background != 0 || look == kLookNormal) && background != view->GetBgColour()) view->SetBgColour(background);
  if (const uint32_t c = text_colours_[colours]; c != 0 && c != text->GetForeground()) {
    text->SetForeground(c);
    text->Invalidate();
  }
  if (outline_colours_[look] != border_colour_ || fill_colours_[look] != fill_colour_) {
    border_colour_ = outline_colours_[look];
    fill_colour_ = fill_colours_[look];
    view->Invalidate();
  }
}

}  // namespace kova::toolkit
