#include "engine/text/numeric_control.h"

#include <algorithm>

#include "common/wide_text.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/variable_cache.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/date_time_controls.h"
#include "engine/text/message_box.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

constexpr uint16_t kErrorTitle = 71;
constexpr uint16_t kInvalidRange = 74;
constexpr uint16_t kEscapeScan = 0x17;

std::u16string Digits(uint64_t value, unsigned radix) {
  if (value == 0) return u"0";
  std::u16string out;
  while (value != 0) {
    const unsigned digit = static_cast<unsigned>(value % radix);
    out.insert(out.begin(), static_cast<char16_t>(digit < 10 ? u'0' + digit : u'a' + digit - 10));
    value /= radix;
  }
  return out;
}

bool AcceptsCharacter(NumberBase base, char16_t c) {
  const bool decimal = c >= u'0' && c <= u'9';
  if (base != NumberBase::kHexadecimal) return decimal;
  return decimal || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

}  // namespace

Status EditControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const ColorScheme colors = QueryTextColors();
  foreground_ = colors[7];
  background_ = colors[6];
  focused_foreground_ = colors[5];
  focused_background_ = colors[4];
  editing_foreground_ = colors[9];
  TakeHelpId(header_, false);
  if (maximum_length_ == 0) {
    const uint16_t width = IfrStorageWidth(header_.question);
    maximum_length_ = width < 2 ? 4 : static_cast<uint16_t>(3 * width);
  }
  const int room = static_cast<int>(width_) - PromptColumn() - 2;
  visible_width_ = static_cast<uint16_t>(std::max(0, std::min<int>(maximum_length_, room)));
  const Bytes stored = ReadQuestionBytes(header_);
  text_.clear();
  for (size_t i = 0; i + 1 < stored.size() && text_.size() < maximum_length_; i += 2) {
    const char16_t c = static_cast<char16_t>(stored[i] | stored[i + 1] << 8);
    if (c == 0) break;
    text_.push_back(c);
  }
  mask_ = header_.question != nullptr && header_.question[0] == ifr::kPassword ? u'*' : 0;
  backup_ = text_;
  editing_ = false;
  return Status::kSuccess;
}

Status EditControl::SetFocus(bool focus) {
  if (focus && GetControlCondition(header_) != ControlCondition::kNormal) return Status::kUnsupported;
  if (focus && focus_) return Status::kSuccess;
  focus_ = focus;
  if (!focus) editing_ = false;
  return Status::kSuccess;
}

Status EditControl::Draw() {
  const auto foreground = ForegroundUnderCondition(header_, foreground_);
  if (!foreground) return Status::kUnsupported;
  const bool grayed = *foreground == kGrayedForeground;
  uint8_t value_attribute = static_cast<uint8_t>(*foreground | background_);
  if (focus_ && !grayed) {
    value_attribute =
        static_cast<uint8_t>((editing_ ? editing_foreground_ : focused_foreground_) | focused_background_);
  }
  const std::u16string prompt = PromptOrBlank(header_);
  DrawFitted(column_, row_, PromptColumn(), height_, prompt, static_cast<uint8_t>(*foreground | background_));
  TextScreen& screen = GetTextScreen();
  const int start = column_ + PromptColumn();
  // The frame sizes the control after Init: the room for the value follows its width.
  const int room = static_cast<int>(width_) - PromptColumn() - 2;
  visible_width_ = static_cast<uint16_t>(std::max(1, std::min<int>(maximum_length_, room)));
  const uint16_t visible = visible_width_;
  screen.PutString(start, row_, std::u16string(visible_width_, u' '), static_cast<uint8_t>(*foreground | background_));
  std::u16string shown = mask_ != 0 ? std::u16string(text_.size(), mask_) : text_;
  if (shown.size() > visible) shown.resize(visible);
  screen.PutString(start, row_, shown, value_attribute);
  screen.MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  screen.Flush();
  return DrawResult(grayed);
}

Status EditControl::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  const Status status = EditOnKey(action.key());
  if (IsOk(status)) action.Clear();
  return status;
}

void EditControl::StartEditing() {
  if (editing_) return;
  backup_ = text_;
  editing_ = true;
}

void EditControl::Restore() {
  text_ = backup_;
  editing_ = false;
}

Status EditControl::EditOnKey(const KeyRecord& key) {
  switch (KeyToAction(key)) {
    case EngineAction::kLeft:
    case EngineAction::kRight:
      return editing_ ? Status::kSuccess : Status::kUnsupported;
    case EngineAction::kUp:
    case EngineAction::kDown:
      if (!editing_) return Status::kUnsupported;
      Restore();
      return Draw();
    case EngineAction::kEnter:
      ReportValue(WideTextBytes(text_, PlaceOf(header_).width), false);
      editing_ = false;
      return Draw();
    case EngineAction::kBackspace:
      if (text_.empty()) return Status::kUnsupported;
      StartEditing();
      text_.pop_back();
      return Draw();
    case EngineAction::kEscape:
      if (!editing_) return Status::kUnsupported;
      Restore();
      return Draw();
    default:
      break;
  }
  if (key.scan_code != 0 || key.character == 0) return Status::kUnsupported;
  if (header_.control_type != control_type::kNumeric) return Status::kUnsupported;
  if (editing_ && text_.size() >= maximum_length_) return Status::kUnsupported;
  if (!editing_) {
    StartEditing();
    text_.clear();
  }
  text_.push_back(key.character);
  return Draw();
}

Status NumericControl::Init(const ControlRecord& record) {
  size_ = IfrStorageWidth(record.question);
  if (size_ == 0) size_ = 1;
  maximum_length_ = size_ < 2 ? 4 : static_cast<uint16_t>(3 * size_);
  KOVA_TRY(EditControl::Init(record));
  minimum_ = IfrMinimum(header_.question);
  maximum_ = IfrMaximum(header_.question);
  step_ = IfrStep(header_.question);
  base_ = NumberBase::kHexadecimal;
  if (header_.question[0] == ifr::kNumeric) {
    const uint8_t display = header_.question[ifr::kQuestionHeaderEnd] & 0x30;
    base_ = display == 0x20 ? NumberBase::kHexadecimal : display == 0x10 ? NumberBase::kUnsigned : NumberBase::kSigned;
  }
  refresh_countdown_ = RefreshIntervalOf(header_);
  LoadValue();
  return Status::kSuccess;
}

int64_t NumericControl::Signed(uint64_t value) const {
  switch (size_) {
    case 1:
      return static_cast<int8_t>(value);
    case 2:
      return static_cast<int16_t>(value);
    case 4:
      return static_cast<int32_t>(value);
    default:
      return static_cast<int64_t>(value);
  }
}

void NumericControl::LoadValue() {
  uint64_t value = ReadQuestionNumber(header_, std::min<uint16_t>(size_, 8));
  if (NumericOutOfRange(value) && size_ != 0) {
    const ValuePlace place = PlaceOf(header_);
    uint8_t bytes[8] = {};
    if (IsOk(CacheGetBytes(place.variable, place.offset, MutableByteView(bytes, std::min<uint16_t>(size_, 8)), true))) {
      value = 0;
      for (int i = 0; i < 8; ++i) value |= uint64_t{bytes[i]} << (8 * i);
    }
  }
  if (base_ == NumberBase::kSigned) {
    if (Signed(value) < Signed(minimum_)) value = minimum_;
    if (Signed(value) > Signed(maximum_)) value = maximum_;
  } else {
    value = std::clamp(value, minimum_, std::max(minimum_, maximum_));
  }
  value_ = value;
  FormatNumericValue(value);
}

void NumericControl::FormatNumericValue(uint64_t value) {
  switch (base_) {
    case NumberBase::kHexadecimal:
      text_ = Digits(value, 16);
      break;
    case NumberBase::kUnsigned:
      // Unsigned values print unsigned whatever their size.
      text_ = Digits(value, 10);
      break;
    case NumberBase::kSigned: {
      const int64_t v = Signed(value);
      text_ = v < 0 ? u"-" + Digits(0 - static_cast<uint64_t>(v), 10) : Digits(static_cast<uint64_t>(v), 10);
      break;
    }
  }
  if (text_.size() > maximum_length_) text_.resize(maximum_length_);
}

bool NumericControl::NumericOutOfRange(uint64_t value) const {
  if (base_ == NumberBase::kSigned) return Signed(value) < Signed(minimum_) || Signed(value) > Signed(maximum_);
  return value < minimum_ || value > maximum_;
}

uint64_t NumericControl::StepNumericValue(uint64_t value, bool up, bool& changed) const {
  changed = false;
  const uint64_t next = up ? value + step_ : value - step_;
  if (base_ == NumberBase::kSigned) {
    const int64_t v = Signed(value);
    const int64_t s = static_cast<int64_t>(step_);
    if (up ? v > Signed(maximum_) - s : v < Signed(minimum_) + s) return value;
  } else if (up ? (next < value || next > maximum_) : (value < step_ || next < minimum_)) {
    return value;
  }
  changed = true;
  return next;
}

uint64_t NumericControl::ParseText() const {
  switch (base_) {
    case NumberBase::kHexadecimal:
      return static_cast<uint64_t>(StrToNumber(text_, NumberText::kHexadecimal));
    case NumberBase::kUnsigned:
      return static_cast<uint64_t>(StrToNumber(text_, NumberText::kDecimal));
    case NumberBase::kSigned:
      return static_cast<uint64_t>(StrToNumber(text_, NumberText::kSignedDecimal));
  }
  return 0;
}

Result<uint16_t> NumericControl::GetHeight(const FrameGeometry*) {
  const std::u16string prompt = PromptOrBlank(header_);
  return LineCountAt(prompt, PromptColumn() - 2);
}

Status NumericControl::Draw() {
  if (DateTimeHandlersInstalled()) return Status::kUnsupported;
  if (!editing_) {
    if (!ForegroundUnderCondition(header_, foreground_)) return Status::kUnsupported;
    LoadValue();
  }
  return EditControl::Draw();
}

Status NumericControl::Enter() {
  const bool second_minus =
      base_ == NumberBase::kSigned && !text_.empty() && text_[0] == u'-' && text_.find(u'-', 1) != std::u16string::npos;
  if (text_.empty() || second_minus) FormatNumericValue(minimum_);
  uint64_t number = ParseText();
  if (base_ != NumberBase::kSigned && size_ < 8 && (number >> (8 * size_)) != 0) number = ~uint64_t{0};
  if (NumericOutOfRange(number)) {
    (void)EngineMessageBox({kErrorTitle, kInvalidRange}, 1);
    KeyRecord escape{};
    escape.scan_code = kEscapeScan;
    (void)EditOnKey(escape);
    if (editing_) Restore();
    return Draw();
  }
  ReportValue(NumberBytes(number, std::min<uint16_t>(size_, 8)), true);
  editing_ = false;
  value_ = number;
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    const ControlRecord header = header_;
    (void)RunInteractiveControlCallback(header, header.question_id, EngineCallbackAction::kChanging);
    // The callback may have rebuilt the page: this control may be gone.
    if (FindControlState(header.control_type, header.hii_handle, header.question_id) != this) return Status::kSuccess;
  }
  return Status::kSuccess;
}

Status NumericControl::OnKeyCode(EngineAction code, ActionReader& action) {
  const bool is_key = action.kind() == ActionKind::kKey;
  switch (code) {
    case EngineAction::kLeft:
    case EngineAction::kRight:
    case EngineAction::kUp:
    case EngineAction::kDown:
      if (editing_) (void)Enter();
      return Status::kUnsupported;
    case EngineAction::kEnter:
      return Enter();
    case EngineAction::kPlus:
    case EngineAction::kMinus: {
      if (step_ == 0) return Status::kUnsupported;
      const bool up = code == EngineAction::kPlus;
      if (editing_) {
        if (base_ == NumberBase::kSigned && is_key) return EditOnKey(action.key());
        return Status::kUnsupported;
      }
      uint64_t number = ParseText();
      bool changed = false;
      if (number != (up ? maximum_ : minimum_)) number = StepNumericValue(number, up, changed);
      FormatNumericValue(number);
      if (changed && NumericInRange(number)) {
        KOVA_TRY(Enter());
        if (GetSetupApp() != nullptr &&
            FindControlState(header_.control_type, header_.hii_handle, header_.question_id) != this)
          return Status::kSuccess;
      }
      return Draw();
    }
    case EngineAction::kBackspace:
    case EngineAction::kEscape:  // gives up the typed text; it never stores it
      return is_key ? EditOnKey(action.key()) : Status::kUnsupported;
    case EngineAction::kLetter:
    case EngineAction::kDigit:
    case EngineAction::kLetterK:
    case EngineAction::kLetterM:
      if (!is_key || !AcceptsCharacter(base_, action.key().character)) return Status::kUnsupported;
      return EditOnKey(action.key());
    default:
      if (editing_) (void)Enter();
      if (is_key && action.key().scan_code != 0) return EditOnKey(action.key());
      return Status::kUnsupported;
  }
}

Status NumericControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    if (editing_ || RefreshIntervalOf(header_) == 0 || CurrentPageHasPendingChanges()) return Status::kUnsupported;
    if (refresh_countdown_ > 1) {
      --refresh_countdown_;
      return Status::kUnsupported;
    }
    refresh_countdown_ = RefreshIntervalOf(header_);
    return RefreshControlValue(header_);
  }
  if (DateTimeHandlersInstalled()) return Status::kUnsupported;
  if (action.kind() != ActionKind::kKey && action.kind() != ActionKind::kClick) return Status::kUnsupported;
  if ((header_.flags & ControlRecord::kReadOnly) != 0 || !focus_) return Status::kUnsupported;
  EngineAction code = EngineAction::kNone;
  if (action.kind() == ActionKind::kKey) {
    code = KeyToAction(action.key());
  } else {
    if (!ClickInside(*this, action.click())) return Status::kUnsupported;
    if (ClickToAction(&action.click()) != EngineAction::kEnter) return Status::kUnsupported;
    code = EngineAction::kEnter;
  }
  const Status status = OnKeyCode(code, action);
  if (IsOk(status)) action.Clear();
  return status;
}

}  // namespace kova::engine
