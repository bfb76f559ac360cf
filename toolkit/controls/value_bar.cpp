#include "toolkit/controls/value_bar.h"

#include <cstring>

#include "common/calendar.h"
#include "platform/firmware.h"
#include "toolkit/core/timer_manager.h"

namespace kova::toolkit {
namespace {

// What the clock's date shows until its first tick reads the time.
constexpr char16_t kDatePlaceholder[] = u"20130101";

}  // namespace

// ---- CValueBar

CValueBar::CValueBar(CView* parent) : CControl(parent) {
  CView* fill = CView::Create(content_view()).get();
  fill_ = fill;
  fill->SetWidth(2);
  fill->SetX(1);
  fill->SetY(1);
  fill->SetHasContent(true);
  if (CView* view = GetView()) view->SetBgColour(0xFFFFFFFF);
}

void CValueBar::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  if (CView* fill = fill_.get(); fill != nullptr && content_view() != nullptr) {
    fill->SetWidth(content_view()->GetWidth() - 1);
  }
}

void CValueBar::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  if (CView* fill = fill_.get(); fill != nullptr && content_view() != nullptr) {
    fill->SetHeight(content_view()->GetHeight() - 2);
  }
}

void CValueBar::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  if (CView* fill = fill_.get(); fill != nullptr && background_colours_[kLookNormal] != 0) {
    fill->SetBgColour(background_colours_[kLookNormal]);
  }
}

void CValueBar::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CView* fill = fill_.get();
  CView* view = GetView();
  if (!GetData() || fill == nullptr || view == nullptr) return;
  uint32_t value = 0;
  std::memcpy(&value, GetData()->data(), std::min<size_t>(GetData()->size(), sizeof(value)));
  const uint64_t scale = full_scale_ == 0 ? kDefaultFullScale : full_scale_;
  // The percentage is truncated first, as the bar always showed it, and never exceeds the whole bar.
  const uint64_t percent = std::min<uint64_t>(uint64_t{value} * 100 / scale, 100);
  const int64_t width = std::max<int64_t>(view->GetWidth() - 2, 0);
  fill->SetVisible(true);
  fill->SetWidth(static_cast<int32_t>(width * static_cast<int64_t>(percent) / 100));
  fill->SetBgColour(kFillColour);
}

void CValueBar::SetState(ControlState state) {
  CControl::SetState(state);
  if (CView* view = GetView(); view != nullptr && state == ControlState::kHidden) view->SetVisible(false);
  if (CView* fill = fill_.get();
      fill != nullptr && state == ControlState::kDisabled && background_colours_[kLookDisabled] != 0) {
    fill->SetBgColour(background_colours_[kLookDisabled]);
  }
}

// ---- CClockDisplay

std::u16string_view WeekdayName(uint32_t day) {
  static constexpr std::u16string_view kNames[] = {u"Sunday",   u"Monday", u"Tuesday", u"Wednesday",
                                                   u"Thursday", u"Friday", u"Saturday"};
  return kNames[day % 7];
}

namespace {
TimeValue ReadClock() {
  TimeValue now{};
  efi::RuntimeServices* rt = GetRuntimeServices();
  efi::Time time{};
  if (rt != nullptr && rt->get_time != nullptr && rt->get_time(&time, nullptr) == Status::kSuccess) {
    std::memcpy(&now, &time, std::min(sizeof(now), sizeof(time)));
  }
  return now;
}

ByteView BytesOf(const TimeValue& value) { return {reinterpret_cast<const uint8_t*>(&value), sizeof(value)}; }
}  // namespace

CClockDisplay::CClockDisplay(CView* parent) : CControl(parent) {
  const ScaleFactors& scale = GetScaleFactors();
  CView* content = content_view();
  const auto make = [&](int32_t size) {
    const Ref<CTextElement> text = MakeRef<CTextElement>(content);
    text->SetTextSize(scale.Y(size));
    text->SetHorizontalMode(1);
    text->GetView()->SetForeground(0xFFFFFFFF);
    return WeakRef<CTextElement>(text.get());
  };
  date_ = make(12);
  time_ = make(32);
  weekday_ = make(12);
  if (CView* view = GetView()) view->SetFocusable(true);
  const Ref<CPushButton> button = MakeRef<CPushButton>(content);
  button_ = button.get();
  button->SetActionId(reinterpret_cast<uint64_t>(this));
  button->GetView()->SetBounds(scale.X(152), 0, scale.X(18), scale.Y(18));
  const WeakRef<CClockDisplay> self(this);
  button->SetActionCallback([self](uint64_t, WidgetActionCode code, WidgetEventData*) {
    if (code == WidgetActionCode::kPointerEntered || code == WidgetActionCode::kPointerLeft) return;
    if (CClockDisplay* clock = self.get()) clock->Activate();
  });
  const uint32_t handle = GetTimerManager().AddCallbackTimer(this, 1);
  timer_ = handle == kNoTimer ? 0 : handle;
}

CClockDisplay::~CClockDisplay() {
  if (timer_ != 0) GetTimerManager().Release(timer_);
}

CView* CClockDisplay::GetContentView() {
  CTextElement* date = date_.get();
  return date != nullptr ? date->GetView() : nullptr;
}

void CClockDisplay::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CPushButton* button = button_.get();
  for (const AttributeNode& node : list) {
    int look = -1;
    if (node.id == attr::kIconPackageFirst || node.id == attr::kIconIdFirst) look = 0;
    if (node.id == attr::kIconPackageFirst + 1 || node.id == attr::kIconIdFirst + 1) look = 1;
    if (look < 0 || button == nullptr || icons_[static_cast<size_t>(look)].id == 0) continue;
    button->GetView()->SetImageById(icons_[static_cast<size_t>(look)].package, icons_[static_cast<size_t>(look)].id);
    button->GetView()->ShowImage(true);
  }
  for (const WeakRef<CTextElement>& text : {date_, time_, weekday_}) {
    if (CTextElement* t = text.get(); t != nullptr && font()) t->SetFontId(font());
  }
  CView* view = GetView();
  CTextElement* date = date_.get();
  CTextElement* time = time_.get();
  CTextElement* weekday = weekday_.get();
  if (view == nullptr || date == nullptr || time == nullptr || weekday == nullptr) return;
  const ScaleFactors& scale = GetScaleFactors();
  const int32_t h = view->GetHeight();
  const TimeValue now = ReadClock();
  weekday_index_ = kova::DayOfWeek(now.year, now.month, now.day);
  date->SetText(kDatePlaceholder);
  date->GetView()->SetBounds(0, 0, scale.X(70), scale.Y(15));
  date->GetView()->SetY(scale.Y(h / 4 - date->GetView()->GetHeight() / 2 + 4));
  if (auto text = FormatTimeText(BytesOf(now), WidgetValueKind::kTime, true)) time->SetText(*text);
  time->GetView()->SetBounds(scale.X(70), 0, scale.X(82), scale.Y(36));
  time->GetView()->SetY(scale.Y(h / 2 - time->GetView()->GetHeight() / 2 - 2));
  weekday->SetText(WeekdayName(static_cast<uint32_t>(weekday_index_)));
  weekday->GetView()->SetBounds(0, 0, scale.X(70), scale.Y(15));
  weekday->GetView()->SetY(scale.Y(h / 4 + h / 2 - weekday->GetView()->GetHeight() / 2));
}

void CClockDisplay::Refresh() {
  const TimeValue now = ReadClock();
  weekday_index_ = kova::DayOfWeek(now.year, now.month, now.day);
  if (CTextElement* date = date_.get()) {
    if (auto text = WidgetValueToText(BytesOf(now), WidgetValueKind::kDate, NumberDisplay::kSignedDecimal)) {
      if (*text != date->text()) date->SetText(*text);
    }
  }
  if (CTextElement* time = time_.get()) {
    if (auto text = FormatTimeText(BytesOf(now), WidgetValueKind::kTime, true); text && *text != time->text()) {
      time->SetText(*text);
    }
  }
  if (CTextElement* weekday = weekday_.get()) {
    const std::u16string_view name = WeekdayName(static_cast<uint32_t>(weekday_index_));
    if (name != weekday->text()) weekday->SetText(name);
  }
}

void CClockDisplay::OnCallbackTimer(uint32_t /*handle*/) { Refresh(); }

void CClockDisplay::Activate() {
  if (!CanReport()) return;
  Report(WidgetActionCode::kCommit);
}

void CClockDisplay::OnClick(const PointerEvent& /*event*/) {
  if (state_ == ControlState::kNormal) Activate();
}

bool CClockDisplay::HandleKey(EngineAction action) {
  if (action == EngineAction::kEnter) {
    if (state_ == ControlState::kNormal) Activate();
    return true;
  }
  return CControl::HandleKey(action);
}

void CClockDisplay::OnSetFocus() {
  const Ref<CClockDisplay> keep(this);
  CControl::OnSetFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

void CClockDisplay::OnKillFocus() {
  const Ref<CClockDisplay> keep(this);
  CControl::OnKillFocus();
  if (GetView() != nullptr) UpdateAppearance();
}

void CClockDisplay::OnPointerEnter(const PointerEvent& event) {
  if (state_ != ControlState::kNormal || pointer_over_) return;
  const Ref<CClockDisplay> keep(this);
  CControl::OnPointerEnter(event);
  UpdateAppearance();
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerEnter(event);
}

void CClockDisplay::OnPointerLeave(const PointerEvent& event) {
  if (state_ != ControlState::kNormal) return;
  const Ref<CClockDisplay> keep(this);
  CControl::OnPointerLeave(event);
  UpdateAppearance();
  if (CView* view = GetView(); view != nullptr && view->GetParent() != nullptr)
    view->GetParent()->OnPointerLeave(event);
}

void CClockDisplay::SetState(ControlState state) {
  CControl::SetState(state);
  if (CPushButton* button = button_.get()) button->SetState(state);
  if (CView* view = GetView(); view != nullptr && state == ControlState::kHidden) view->SetVisible(false);
}

void CClockDisplay::UpdateAppearance() {
  const uint32_t colour = pointer_over_ ? text_colours_[kLookOver]
                          : focused_    ? text_colours_[kLookFocused]
                                        : text_colours_[kLookNormal];
  if (colour == 0) return;
  for (const WeakRef<CTextElement>& text : {date_, time_, weekday_}) {
    if (CTextElement* t = text.get(); t != nullptr && t->GetView()->GetForeground() != colour) {
      t->GetView()->SetForeground(colour);
      t->GetView()->Invalidate();
    }
  }
  if (CView* view = GetView()) view->Invalidate();
}

}  // namespace kova::toolkit
