/*
 * Shows a string question and edits it in a popup. Enter takes the action through StringEdit,
 * which builds a retitled copy of the question for the popup and runs RunStringEditPopup until the
 * popup reports. The edited text then passes the length check, is written, and is offered to the
 * driver, whose refusal brings the earlier text back. The stored question bytes are the source of
 * the value: drawing, measuring and editing each read them anew through CurrentValue.
 */
#include "engine/text/string_control.h"

#include <algorithm>
#include <cstring>

#include "common/wide_text.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/message_box.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"
#include "engine/text/text_screen.h"
#include "platform/firmware.h"

namespace kova::engine {
namespace {

constexpr uint16_t kErrorTitle = 71;
constexpr uint16_t kInvalidRange = 74;

efi::SimpleTextOutputProtocol* Console() {
  efi::SystemTable* system = GetSystemTable();
  return system != nullptr ? system->con_out : nullptr;
}

}  // namespace

// Builds a copy of the question whose prompt is another string. The copied record points into
// out.bytes, so `out` must stay in place for as long as the record is used.
void Retitle(const ControlRecord& question, HiiHandleValue title_handle, uint16_t title_id, RetitledOpcode& out) {
  out.record = question;
  out.bytes.fill(0);
  const uint8_t* op = question.question;
  if (op != nullptr) {
    const size_t length = std::min<size_t>(OpLength(op), out.bytes.size());
    std::memcpy(out.bytes.data(), op, length);
    // The second opcode byte holds the scope bit above a seven-bit length. The length is rewritten
    // to the number of bytes copied, so readers of a shortened opcode stay within the buffer.
    out.bytes[1] = static_cast<uint8_t>((out.bytes[1] & ifr::kScopeBit) | length);
  }
  // The id is stored low byte first: 0x0102 becomes 02 01. This also happens when there was no
  // opcode, leaving zeros around the title.
  out.bytes[ifr::kPromptField] = static_cast<uint8_t>(title_id);
  out.bytes[ifr::kPromptField + 1] = static_cast<uint8_t>(title_id >> 8);
  out.record.question = out.bytes.data();
  out.record.hii_handle = title_handle;
  out.record.flags |= ControlRecord::kInUse;
}

// Runs the popup until its handler is called, and returns 0 if the report carried a notice and 1
// if not. The handler refers to locals of this call, so the popup must not report after the
// return. Without a reader the result is 1, which StringEdit treats as no change.
uint8_t RunStringEditPopup(EditPopup& popup) {
  std::optional<uint8_t> result;
  ControlNotice notice{.kind = NoticeKind::kValueChanged};
  (void)popup.SetHandler([&](EngineObject&, ControlNotice* given) { result = given != nullptr ? 0 : 1; }, &notice);
  const ScopedSharedReader scope;
  ActionReader* reader = scope.get();
  TextScreen& screen = GetTextScreen();
  efi::SimpleTextOutputProtocol* console = Console();
  bool placed = false;
  while (!result) {
    if (reader == nullptr) return 1;
    (void)popup.Draw();
    screen.Flush();
    // The cursor is set after the flush, once the popup is on the screen. It is placed again only
    // after the popup took an action; ticks and failed reads do not move it.
    if (!placed && console != nullptr) {
      console->set_attribute(console, popup.attribute());
      console->set_cursor_position(console, static_cast<uint64_t>(popup.cursor_column()),
                                   static_cast<uint64_t>(popup.cursor_row()));
      console->enable_cursor(console, true);
      placed = true;
    }
    if (IsError(reader->Read())) continue;
    if (reader->kind() == ActionKind::kTick) {
      reader->Clear();
      continue;
    }
    if (IsOk(popup.OnAction(*reader))) placed = false;
    reader->Clear();
  }
  return *result;
}

Status StringControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const ColorScheme colors = QueryTextColors();
  highlight_foreground_ = colors[5];
  highlight_background_ = colors[4];
  foreground_ = colors[7];
  background_ = colors[6];
  focused_prompt_ = colors[9];
  normal_prompt_ = colors[10];
  TakeHelpId(header_, false);
  refresh_countdown_ = RefreshIntervalOf(header_);
  // Storage is counted in bytes and the text in two-byte characters, so 40 bytes give a length of
  // 20. A length already set is kept.
  if (length_ == 0) length_ = static_cast<uint16_t>(IfrStorageWidth(header_.question) / 2);
  return Status::kSuccess;
}

std::u16string StringControl::CurrentValue() const { return WideTextOfBytes(ReadQuestionBytes(header_)); }

// Both columns are measured and the taller one counts, with at least one line. For a frame of 80
// and a prompt column of 30, the value wraps at 46 and the prompt at 28.
Result<uint16_t> StringControl::GetHeight(const FrameGeometry* frame) {
  const int frame_width = frame != nullptr ? frame->width : width_;
  const uint16_t value_lines = LineCountAt(CurrentValue(), frame_width - PromptColumn() - 2 - 2);
  const uint16_t prompt_lines = LineCountAt(PromptOrBlank(header_), PromptColumn() - 2);
  return std::max<uint16_t>({value_lines, prompt_lines, 1});
}

Status StringControl::Draw() {
  const auto text_colour = ForegroundUnderCondition(header_, focus_ ? focused_prompt_ : normal_prompt_);
  if (!text_colour) return Status::kUnsupported;
  const bool grayed = *text_colour == kGrayedForeground;
  const std::u16string prompt = PromptOrBlank(header_);
  value_ = CurrentValue();
  const uint8_t normal = static_cast<uint8_t>(*text_colour | background_);
  const uint8_t highlight = static_cast<uint8_t>(highlight_foreground_ | highlight_background_);
  // An empty value has nothing to highlight, so the focus is then shown on the prompt instead.
  const uint8_t prompt_attribute = focus_ && !grayed && value_.empty() ? highlight : normal;
  DrawFitted(column_, row_, PromptColumn(), height_, prompt, prompt_attribute);
  const int room = static_cast<int>(width_) - PromptColumn();
  const uint8_t value_attribute = focus_ && !grayed ? highlight : normal;
  TextScreen& screen = GetTextScreen();
  const int start = column_ + PromptColumn();
  if (height_ <= 1) {
    screen.PutString(start, row_, CutWithEllipsis(value_, room, room - 3), value_attribute);
  } else {
    DrawFitted(static_cast<uint16_t>(start), row_, room, height_, value_, value_attribute);
  }
  screen.MarkDirty(row_, row_);
  return DrawResult(grayed);
}

// Changes `text` only when the popup ends with 0. Success is also returned for a cancelled edit,
// so the caller has to compare the texts.
Status StringControl::StringEdit(uint16_t prompt_id, std::u16string& text) {
  efi::SimpleTextOutputProtocol* console = Console();
  // Remembered because the popup loop turns the cursor on; the state is put back after the loop.
  const bool cursor_was_visible = console != nullptr && console->mode != nullptr && console->mode->cursor_visible;
  // Declared before the popup so that it is destroyed after it, since the record given to Init
  // points into this object.
  RetitledOpcode titled;
  Retitle(header_, header_.hii_handle, prompt_id, titled);
  auto popup = std::make_unique<EditPopup>();
  popup->SetText(text);
  popup->SetMode(EditMode::kPlain);
  KOVA_TRY(popup->Init(titled.record));
  const uint8_t result = RunStringEditPopup(*popup);
  if (console != nullptr) console->enable_cursor(console, cursor_was_visible);
  if (result == 0) text = std::u16string(popup->entry());
  return Status::kSuccess;
}

Status StringControl::WriteValue(std::u16string_view text) {
  ReportValue(WideTextBytes(text, PlaceOf(header_).width), true);
  return Status::kSuccess;
}

Status StringControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    // While an edit is pending on the page the countdown stands still, so a refresh does not
    // disturb it.
    if (refresh_countdown_ == 0 || CurrentPageHasPendingChanges()) return Status::kUnsupported;
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = RefreshIntervalOf(header_);
    return RefreshControlValue(header_);
  }
  // Tested after the tick, so read-only questions are still refreshed but cannot be edited.
  if ((header_.flags & ControlRecord::kReadOnly) != 0) return Status::kUnsupported;
  if (!focus_ || ActionCodeOf(*this, action) != EngineAction::kEnter) return Status::kUnsupported;
  action.Clear();
  const std::u16string before = CurrentValue();
  std::u16string edited = before;
  if (IsError(StringEdit(IfrPromptToken(header_.question), edited))) return Status::kSuccess;
  // An unchanged text ends here, with neither a write nor a driver callback.
  if (edited == before) return Status::kSuccess;
  const uint64_t minimum = IfrMinimum(header_.question);
  const uint64_t maximum = IfrMaximum(header_.question);
  // An empty text passes whatever the minimum is. With limits 3 and 20, two characters bring up
  // the message and kAborted, and nothing is written.
  if (!edited.empty() && (edited.size() < minimum || edited.size() > maximum)) {
    (void)EngineMessageBox({kErrorTitle, kInvalidRange}, 1);
    return Status::kAborted;
  }
  length_ = static_cast<uint16_t>(edited.size());
  // Written before the callback, so the driver is asked while the new value is already in place.
  KOVA_TRY(WriteValue(edited));
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    const ControlRecord header = header_;
    const Status status = RunInteractiveControlCallback(header, header.question_id, EngineCallbackAction::kChanging);
    if (IsError(status) && status != Status::kUnsupported) {
      // The control is looked up by the copied keys instead of using this object, as the callback
      // may have changed the shown page.
      if (auto* control = static_cast<StringControl*>(
              FindControlState(header.control_type, header.hii_handle, header.question_id))) {
        (void)control->WriteValue(before);
      }
      return Status::kAborted;
    }
  }
  return Status::kSuccess;
}

}  // namespace kova::engine
