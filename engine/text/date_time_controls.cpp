#include "engine/text/date_time_controls.h"

#include <algorithm>

#include "common/calendar.h"
#include "common/wide_format.h"
#include "common/wide_text.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hii/string_width.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

constexpr uint16_t kSundayString = 60;
constexpr uint8_t kFieldCount = 3;
bool g_handlers_installed = false;

std::u16string FourDigits(uint32_t value) { return Sprintf(u"%04d", value); }

}  // namespace

uint8_t GetDayOfWeek(const efi::Time& date) { return static_cast<uint8_t>(DayOfWeek(date.year, date.month, date.day)); }

bool InstallDateTimeHandlers() {
  g_handlers_installed = true;
  return true;
}
bool DateTimeHandlersInstalled() { return g_handlers_installed; }
void RemoveDateTimeHandlers() { g_handlers_installed = false; }

Status DateTimeControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  TakeHelpId(header_, false);
  field_ = 0;
  focus_ = false;
  editing_ = false;
  refresh_countdown_ = RefreshIntervalOf(header_);
  const ColorScheme colors = QueryTextColors();
  foreground_ = colors[7];
  background_ = colors[6];
  selected_foreground_ = colors[5];
  selected_background_ = colors[4];
  ResetBounds();
  return Status::kSuccess;
}

Status DateTimeControl::SetHandler(NotifyHandler, ControlNotice*) { return Status::kUnsupported; }

Status DateTimeControl::SetFocus(bool focus) {
  if (focus && GetControlCondition(header_) != ControlCondition::kNormal) return Status::kUnsupported;
  if (is_date()) {
    if (!focus_ || !focus) {
      focus_ = focus;
      field_ = 0;
    }
    return Status::kSuccess;
  }
  if (focus && focus_) return Status::kSuccess;
  focus_ = focus;
  field_ = 0;
  ResetBounds();
  return Status::kSuccess;
}

Result<uint16_t> DateTimeControl::GetHeight(const FrameGeometry* frame) {
  (void)frame;
  const std::u16string prompt = PromptOrBlank(header_);
  return LineCountAt(prompt, PromptColumn() - 2);
}

Status DateTimeControl::DrawPrompt(uint8_t foreground) {
  const std::u16string prompt = PromptOrBlank(header_);
  DrawFitted(column_, row_, PromptColumn(), height_, prompt, static_cast<uint8_t>(foreground | background_));
  return Status::kSuccess;
}

uint16_t DateTimeControl::FieldValue(const efi::Time& value) const {
  if (is_date()) return field_ == 0 ? value.month : field_ == 1 ? value.day : value.year;
  return field_ == 0 ? value.hour : field_ == 1 ? value.minute : value.second;
}

void DateTimeControl::SetFieldValue(efi::Time& value, uint16_t v) const {
  if (is_date()) {
    if (field_ == 0) value.month = static_cast<uint8_t>(v);
    if (field_ == 1) value.day = static_cast<uint8_t>(v);
    if (field_ == 2) value.year = v;
    return;
  }
  if (field_ == 0) value.hour = static_cast<uint8_t>(v);
  if (field_ == 1) value.minute = static_cast<uint8_t>(v);
  if (field_ == 2) value.second = static_cast<uint8_t>(v);
}

bool DateTimeControl::StoredInVariable() const {
  return header_.question != nullptr && (header_.question[ifr::kQuestionHeaderEnd] & ifr::kStorageMask) == 0;
}

Status DateTimeControl::Store(const efi::Time& value) {
  KOVA_TRY(WriteDateTimeQuestion(header_, value));
  value_ = value;
  return Status::kSuccess;
}

Status DateTimeControl::CommitField() {
  if (!editing_) return Status::kSuccess;
  efi::Time value = value_;
  SetFieldValue(value, static_cast<uint16_t>(StrToNumber(buffer_, NumberText::kDecimal)));
  SaveControlOldValue(&header_);
  const Status status = WriteDateTimeQuestion(header_, value);
  if ((header_.flags & ControlRecord::kInteractive) != 0 && StoredInVariable()) {
    (void)RunInteractiveControlCallback(header_, header_.question_id, EngineCallbackAction::kChanging);
  }
  editing_ = false;
  if (auto fresh = ReadDateTimeQuestion(header_); fresh.ok()) value_ = *fresh;
  return status;
}

Status DateTimeControl::IncrementField() {
  efi::Time value = value_;
  if (is_date()) {
    if (field_ == 0) value.month = value.month >= 12 ? 1 : value.month + 1;
    if (field_ == 1) value.day = value.day >= 31 ? 1 : value.day + 1;
    if (field_ == 2) value.year = value.year + 1 >= 10000 ? 0 : value.year + 1;
    buffer_ = field_ == 2 ? FourDigits(FieldValue(value)) : TwoDigitString(FieldValue(value));
    if (IsOk(Store(value))) return Status::kSuccess;
    value.day = 1;
    if (IsOk(Store(value))) return Status::kSuccess;
    value.year = value.year == 0 ? 9999 : value.year - 1;
    return Store(value);
  }
  const uint16_t top = field_ == 0 ? 23 : 59;
  const uint16_t current = FieldValue(value);
  SetFieldValue(value, current < top ? current + 1 : 0);
  buffer_ = TwoDigitString(FieldValue(value));
  return Store(value);
}

Status DateTimeControl::DecrementField() {
  efi::Time value = value_;
  if (is_date()) {
    if (field_ == 0) value.month = value.month <= 1 ? 12 : value.month - 1;
    if (field_ == 1) value.day = value.day <= 1 ? 31 : value.day - 1;
    if (field_ == 2) value.year = value.year == 0 ? 9999 : value.year - 1;
    buffer_ = field_ == 2 ? FourDigits(FieldValue(value)) : TwoDigitString(FieldValue(value));
    Status status = Store(value);
    while (IsError(status) && value.day > 28) {
      --value.day;
      status = Store(value);
    }
    if (IsOk(status)) return status;
    value.year = value.year >= 9999 ? 0 : value.year + 1;
    return Store(value);
  }
  const uint16_t current = FieldValue(value);
  if (current > 0 && current > lower_bound_) {
    SetFieldValue(value, current - 1);
  } else {
    SetFieldValue(value, field_ == 0 ? 23 : 59);
  }
  buffer_ = TwoDigitString(FieldValue(value));
  return Store(value);
}

Status DateTimeControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    if (editing_ || RefreshIntervalOf(header_) == 0 || CurrentPageHasPendingChanges()) return Status::kUnsupported;
    if (refresh_countdown_ > 1) {
      --refresh_countdown_;
      return Status::kUnsupported;
    }
    refresh_countdown_ = RefreshIntervalOf(header_);
    return RefreshControlValue(header_);
  }
  if (action.kind() != ActionKind::kKey && action.kind() != ActionKind::kClick) return Status::kUnsupported;
  if (!focus_ || (header_.flags & ControlRecord::kReadOnly) != 0) return Status::kUnsupported;
  if (auto fresh = ReadDateTimeQuestion(header_); fresh.ok()) value_ = *fresh;

  EngineAction code = EngineAction::kNone;
  if (action.kind() == ActionKind::kKey) {
    code = KeyToAction(action.key());
  } else {
    const ClickRecord& click = action.click();
    const bool on_control = DateTimeHandlersInstalled() ? click.row == row_ : ClickInside(*this, click);
    if (ClickToAction(&click) == EngineAction::kEnter && on_control) {
      code = EngineAction::kEnter;
    } else if (!DateTimeHandlersInstalled()) {
      (void)CommitField();
      ResetBounds();
      return Status::kUnsupported;
    }
  }

  Status status = Status::kSuccess;
  switch (code) {
    case EngineAction::kTab:
    case EngineAction::kEnter:
      (void)CommitField();
      field_ = static_cast<uint8_t>((field_ + 1) % kFieldCount);
      break;
    case EngineAction::kShiftTab:
      (void)CommitField();
      field_ = static_cast<uint8_t>((field_ + kFieldCount - 1) % kFieldCount);
      break;
    case EngineAction::kPlus:
      (void)CommitField();
      SaveControlOldValue(&header_);
      status = IncrementField();
      editing_ = true;
      break;
    case EngineAction::kMinus:
      (void)CommitField();
      SaveControlOldValue(&header_);
      status = DecrementField();
      editing_ = true;
      break;
    case EngineAction::kEscape:
      if (!editing_) return Status::kUnsupported;
      editing_ = false;
      buffer_.clear();
      break;
    case EngineAction::kDigit: {
      if (!editing_) {
        editing_ = true;
        buffer_ = field_ == 2 && is_date() ? FourDigits(FieldValue(value_)) : Sprintf(u"%d", FieldValue(value_));
      }
      const size_t keep = field_ == 2 && is_date() ? 4 : 2;
      if (buffer_.size() >= keep) buffer_.erase(0, buffer_.size() - keep + 1);
      buffer_.push_back(action.key().character);
      ResetBounds();
      action.Clear();
      return Draw();
    }
    default:
      (void)CommitField();
      ResetBounds();
      return Status::kUnsupported;
  }
  ResetBounds();
  action.Clear();
  (void)Draw();
  return status;
}

std::optional<DateTimeControl::DrawColours> DateTimeControl::BeginDraw() {
  if (!editing_) {
    if (auto fresh = ReadDateTimeQuestion(header_); fresh.ok()) value_ = *fresh;
  }
  const auto foreground = ForegroundUnderCondition(header_, foreground_);
  if (!foreground) return std::nullopt;
  (void)DrawPrompt(*foreground);
  return DrawColours{.attribute = static_cast<uint8_t>(*foreground | background_),
                     .selected = static_cast<uint8_t>(selected_foreground_ | selected_background_),
                     .grayed = *foreground == kGrayedForeground};
}

Status DateTimeControl::FinishDraw(bool grayed) {
  GetTextScreen().MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  return DrawResult(grayed);
}

Status DateControl::Draw() {
  if (DateTimeHandlersInstalled()) return Status::kUnsupported;
  const auto colours = BeginDraw();
  if (!colours) return Status::kUnsupported;
  const std::u16string weekday = FetchText(kEngineQuestionsHandle, kSundayString + GetDayOfWeek(value_) % 7);
  const int name_width = DisplayWidth(weekday);
  const int start = column_ + PromptColumn();
  TextScreen& screen = GetTextScreen();
  screen.PutString(start, row_, Sprintf(u"[%s %02d/%02d/%04d]", weekday, value_.month, value_.day, value_.year),
                   colours->attribute);
  const int offsets[kFieldCount] = {name_width + 2, name_width + 5, name_width + 8};
  if (focus_ && !colours->grayed) {
    std::u16string text =
        field_ == 2 ? FourDigits(value_.year) : TwoDigitString(field_ == 0 ? value_.month : value_.day);
    if (editing_) text = buffer_;
    screen.PutString(start + offsets[field_], row_, text, colours->selected);
  }
  return FinishDraw(colours->grayed);
}

Status TimeControl::Draw() {
  const auto colours = BeginDraw();
  if (!colours) return Status::kUnsupported;
  const int start = column_ + PromptColumn();
  TextScreen& screen = GetTextScreen();
  screen.PutString(start, row_, u"[  :  :  ]", colours->attribute);
  const uint8_t fields[kFieldCount] = {value_.hour, value_.minute, value_.second};
  for (uint8_t i = 0; i < kFieldCount; ++i) {
    const bool chosen = focus_ && !colours->grayed && i == field_;
    const std::u16string text = chosen && editing_ ? buffer_ : TwoDigitString(fields[i]);
    screen.PutString(start + 1 + 3 * i, row_, text, chosen ? colours->selected : colours->attribute);
  }
  return FinishDraw(colours->grayed);
}

}  // namespace kova::engine
