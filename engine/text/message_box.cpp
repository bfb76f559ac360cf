#include "engine/text/message_box.h"

#include <algorithm>
#include <cstdio>

#include "common/engine_action.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/startup/browser_entry.h"
#include "engine/text/action_reader.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"
#include "kova/string_ids.h"
#include "platform/efi/simple_text_output.h"

namespace kova::engine {
namespace {

constexpr uint8_t kBooting = 7;
constexpr int kLabelCells = 10;
constexpr uint8_t kProgressBarColour = 0x03;
constexpr int kFullPercent = 100;
// A bar takes as many cells as divide a full bar, or one or two percent less, so that every step is whole.
constexpr int kStepDivisors[] = {kFullPercent, kFullPercent - 1, kFullPercent - 2};

constexpr uint8_t TextColours(uint8_t foreground, uint8_t background) {
  return static_cast<uint8_t>(efi::text::Attribute(foreground, background));
}
constexpr uint8_t kBlueOnGray = TextColours(efi::text::kBlue, efi::text::kLightGray);
constexpr uint8_t kWhiteOnGreen = TextColours(efi::text::kWhite, efi::text::kGreen);
constexpr uint8_t kWhiteOnRed = TextColours(efi::text::kWhite, efi::text::kRed);
constexpr uint8_t kWhiteOnGray = TextColours(efi::text::kWhite, efi::text::kLightGray);
constexpr uint8_t kWhiteOnBlue = TextColours(efi::text::kWhite, efi::text::kBlue);
static_assert(kBlueOnGray == 0x71 && kWhiteOnGreen == 0x2F && kWhiteOnRed == 0x4F && kWhiteOnGray == 0x7F &&
              kWhiteOnBlue == 0x1F);

std::u16string OwnString(uint16_t id) {
  if (id == 0) return {};
  return FetchHiiString(kOwnPackageList, id).value_or(u"");
}

std::u16string Label(uint16_t id) {
  const std::u16string text = OwnString(id);
  return text.substr(0, FitStringToWidth(text, kLabelCells));
}

ControlRecord MadeUpRecord(const uint8_t* opcode) {
  ControlRecord record;
  record.hii_handle = reinterpret_cast<HiiHandleValue>(kOwnPackageList);
  record.flags = ControlRecord::kInUse;
  record.question = opcode;
  return record;
}

// The cells of a progress bar that fill it: the largest count not above the room that divides 100, 99 or 98.
int ProgressSteps(int room) {
  for (int steps = room; steps > 1; --steps) {
    for (const int divisor : kStepDivisors) {
      if (divisor % steps == 0) return steps;
    }
  }
  return 1;
}

}  // namespace

uint8_t MessageBoxAttribute(uint32_t style) {
  switch (style & 0xFF) {
    case 1:
      return kBlueOnGray;
    case 3:
      return kWhiteOnGreen;
    case 4:
    case 5:
      return kWhiteOnRed;
    case 6:
    case 7:
      return kWhiteOnGray;
    default:
      return kWhiteOnBlue;
  }
}

MessageBox::MessageBox() { body_opcode_ = {ifr::kSubtitle, static_cast<uint8_t>(body_opcode_.size()), 0, 0, 0, 0, 0}; }

MessageBox::~MessageBox() {
  // The text under a box comes back whatever the phase.
  if (saved_screen_) GetTextScreen().Restore(std::move(*saved_screen_));
}

void MessageBox::SetMessage(uint16_t message_id) {
  body_opcode_[2] = static_cast<uint8_t>(message_id);
  body_opcode_[3] = static_cast<uint8_t>(message_id >> 8);
}

Status MessageBox::Init(const MessageDescriptor& descriptor) {
  set_header(MadeUpRecord(body_opcode_.data()));
  const uint8_t attr = MessageBoxAttribute(style_);
  background_ = attr & 0xF0;
  foreground_ = attr & 0x0F;
  (void)EngineObject::SetHandler(nullptr, nullptr);
  frame_ = true;
  title_.reset();
  if (descriptor.title_id != 0) {
    const std::u16string title = OwnString(descriptor.title_id);
    title_ = title.empty() ? u" " : title;
  }
  SetMessage(descriptor.message_id);
  const std::u16string message = OwnString(descriptor.message_id);

  int width = std::max(WidestLine(message), title_ ? DisplayWidth(*title_) : 0) + 4;
  if (buttons() == BoxButtons::kNone && footer_ && DisplayWidth(*footer_) > width) width = DisplayWidth(*footer_) + 8;
  width_ = static_cast<uint16_t>(std::min(width, kMessageBoxMaxWidth));

  TextScreen& screen = GetTextScreen();
  if (PostStatus == kBooting) {
    screen.ClearGraphicsScreen();
    screen.ClearTextScreen();
  }
  if (!saved_screen_) saved_screen_ = screen.Save();

  KOVA_TRY(body_.Init(MadeUpRecord(body_opcode_.data())));
  KOVA_TRY(body_.SetSize(static_cast<uint16_t>(width_ - 2), 1));
  const auto lines = body_.GetHeight(nullptr);
  if (!lines) return lines.status();
  height_ = static_cast<uint16_t>(*lines + 4);
  (void)body_.SetColors(foreground_, background_);
  KOVA_TRY(body_.SetSize(static_cast<uint16_t>(width_ - 2), static_cast<uint16_t>(height_ - 3)));
  return body_.SetAlignment(0);
}

Status MessageBox::SetType(uint8_t type) {
  type_ = type;
  if ((type & 0x0F) != 0) height_ = static_cast<uint16_t>(height_ + 2);
  // Caller buttons each get a slot inside the frame that holds their label.
  if (buttons() == BoxButtons::kCallerButtons && !caller_buttons_.empty()) {
    int widest = 0;
    for (const uint16_t id : caller_buttons_) widest = std::max(widest, DisplayWidth(Label(id)));
    const int needed = static_cast<int>(caller_buttons_.size()) * (widest + 2) + 2;
    if (needed > width_) {
      width_ = static_cast<uint16_t>(std::min(needed, kMessageBoxMaxWidth));
      (void)body_.SetSize(static_cast<uint16_t>(width_ - 2), body_.height());
    }
  }
  return Status::kSuccess;
}

uint8_t MessageBox::button_count() const {
  switch (buttons()) {
    case BoxButtons::kOk:
      return 1;
    case BoxButtons::kOkCancel:
    case BoxButtons::kYesNo:
      return 2;
    case BoxButtons::kCallerButtons:
      return static_cast<uint8_t>(caller_buttons_.size());
    default:
      return 0;
  }
}

Status MessageBox::Draw() {
  KOVA_TRY(PopupBase::Draw());
  TextScreen& screen = GetTextScreen();
  if (buttons() != BoxButtons::kNone) DrawButtons();
  (void)body_.SetPosition(static_cast<uint16_t>(left_ + 1), static_cast<uint16_t>(top_ + 2));
  (void)body_.SetAlignment(static_cast<uint8_t>(std::min(type_ >> 4, 2)));
  (void)body_.Draw();
  if (buttons() == BoxButtons::kNone && footer_) {
    const std::u16string footer = CutWithEllipsis(*footer_, width_ - 2, width_ - 5);
    screen.PutAlignedString(0, screen.columns(), top_ + height_ - 1, Alignment::kCentre, u" " + footer + u" ", 0);
  }
  screen.MarkDirty(std::max(top_ - 2, 0), top_ + height_);
  screen.Flush();
  return Status::kSuccess;
}

void MessageBox::DrawButtons() {
  TextScreen& screen = GetTextScreen();
  const int separator = top_ + height_ - 3;
  const int row = separator + 1;
  screen.PutString(left_, separator, u"\u251C" + std::u16string(std::max(width_ - 2, 0), u'\u2500') + u"\u2524", 0);
  const uint8_t attr = attribute();
  const auto put = [&](int column, std::u16string_view label, bool current) {
    screen.PutString(column, row, label, current ? kHighlightAttribute : attr);
  };
  switch (buttons()) {
    case BoxButtons::kOk: {
      const std::u16string ok = Label(strings::kOk);
      first_label_width_ = static_cast<uint8_t>(DisplayWidth(ok));
      put(left_ + width_ / 2, ok, true);
      break;
    }
    case BoxButtons::kOkCancel:
    case BoxButtons::kYesNo: {
      const bool yes_no = buttons() == BoxButtons::kYesNo;
      const std::u16string first = Label(yes_no ? strings::kYes : strings::kOk);
      const std::u16string second = Label(yes_no ? strings::kNo : strings::kCancel);
      first_label_width_ = static_cast<uint8_t>(DisplayWidth(first));
      second_label_width_ = static_cast<uint8_t>(DisplayWidth(second));
      put(left_ + width_ / 3 - 2, first, current_ == 0);
      put(left_ + 2 * (width_ / 3) - 2, second, current_ == 1);
      break;
    }
    case BoxButtons::kCallerButtons: {
      if (caller_buttons_.empty()) break;
      const int slot = (width_ - 2) / static_cast<int>(caller_buttons_.size());
      for (size_t i = 0; i < caller_buttons_.size(); ++i) {
        std::u16string label = Label(caller_buttons_[i]);
        label = label.substr(0, FitStringToWidth(label, slot));
        if (i == 0) first_label_width_ = static_cast<uint8_t>(DisplayWidth(label));
        if (i == 1) second_label_width_ = static_cast<uint8_t>(DisplayWidth(label));
        const int column = left_ + 1 + static_cast<int>(i) * slot + (slot - DisplayWidth(label)) / 2;
        put(column, label, current_ == i);
      }
      break;
    }
    case BoxButtons::kProgress:
      DrawProgress(separator);
      break;
    default:
      break;
  }
}

void MessageBox::DrawProgress(int separator_row) {
  TextScreen& screen = GetTextScreen();
  const int room = std::max(width_ - 2, 1);
  const uint64_t percent = std::min<uint64_t>(percentage_, kFullPercent);
  const int steps = ProgressSteps(room);
  const int cells = percent >= kFullPercent ? room : static_cast<int>(percent / (kFullPercent / steps));
  if (cells > 0) {
    screen.PutString(left_ + 1, separator_row + 1, std::u16string(cells, u'\u2588'),
                     static_cast<uint8_t>(background_ | kProgressBarColour));
  }
  char digits[8];
  snprintf(digits, sizeof(digits), "%u%%", static_cast<unsigned>(percent));
  const std::u16string text(digits, digits + std::char_traits<char>::length(digits));
  screen.PutAlignedString(left_, left_ + width_, separator_row, Alignment::kCentre, text, 0);
  if (footer_) {
    screen.PutAlignedString(left_, left_ + width_, top_ + height_ - 1, Alignment::kCentre,
                            CutWithEllipsis(*footer_, width_ - 2, width_ - 5), 0);
  }
}

Status MessageBox::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  switch (KeyToAction(action.key())) {
    case EngineAction::kLeft:
      if (buttons() == BoxButtons::kCallerButtons && current_ > 0) --current_;
      if (buttons() == BoxButtons::kOkCancel || buttons() == BoxButtons::kYesNo) current_ = 0;
      return Draw();
    case EngineAction::kRight:
      if (buttons() == BoxButtons::kCallerButtons && current_ + 1 < button_count()) ++current_;
      if (buttons() == BoxButtons::kOkCancel || buttons() == BoxButtons::kYesNo) current_ = 1;
      return Draw();
    case EngineAction::kEnter:
      if (buttons() == BoxButtons::kNone) return Status::kUnsupported;
      if (has_handler() && cookie() != nullptr) {
        cookie()->button = current_;
        Notify(cookie());
      }
      return Status::kSuccess;
    case EngineAction::kEscape:
      current_ = 1;
      if (has_handler() && cookie() != nullptr) {
        cookie()->button = current_;
        Notify(cookie());
      }
      action.Clear();
      return Status::kSuccess;
    default:
      return Status::kUnsupported;
  }
}

uint8_t RunMessageBox(MessageBox& box) {
  uint8_t result = kNoButton;
  ControlNotice chosen{.kind = NoticeKind::kButtonChosen};
  (void)box.SetHandler(
      [&result](EngineObject&, ControlNotice* notice) {
        if (notice != nullptr && notice->kind == NoticeKind::kButtonChosen) result = notice->button;
      },
      &chosen);
  // A caller without a reader of its own (a confirmation of the engine's) gets one for the run.
  const ScopedSharedReader shared;
  ActionReader* reader = shared.get();
  while (result == kNoButton) {
    if (reader == nullptr) break;
    reader->Clear();
    (void)box.Draw();
    if (IsOk(reader->Read()) && IsError(box.OnAction(*reader))) result = kNoButton;
    GetTextScreen().Flush();
  }
  return result;
}

uint8_t EngineMessageBox(const MessageDescriptor& descriptor, uint8_t type) {
  MessageBox box;
  if (IsError(box.Init(descriptor))) return kNoButton;
  (void)box.SetType(type);
  return RunMessageBox(box);
}

}  // namespace kova::engine
