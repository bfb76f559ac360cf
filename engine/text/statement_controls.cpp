/*
 * Lays out and draws the text-mode statements, and turns timer ticks, enter and clicks into
 * refreshes, driver callbacks and page changes. Init copies the colours and the refresh interval
 * into the control, GetHeight counts the lines needed at a given width, and Draw evaluates the
 * question's condition again before it paints. OnAction returns kUnsupported for input it does not
 * act on, and clears an enter action before carrying it out. A reference to another page reports
 * the page change first and asks the driver afterwards, so a refusal has to be answered with a
 * second report that leads back.
 */
#include "engine/text/statement_controls.h"

#include <algorithm>

#include "common/wide_format.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/form_package.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/save_discard.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

// Both fields follow a two-byte opcode header, a two-byte prompt id and a two-byte help id, hence
// offset 6. They are two bytes wide, so the readers below require an opcode of at least 8 bytes.
constexpr size_t kTextTwoField = 6;
constexpr size_t kResetDefaultIdField = 6;
constexpr uint16_t kActionRefreshValue = 11;

}  // namespace

// The colours are fixed here and not at drawing time, so a changed scheme shows only after another
// Init. Entries 5 and 4 form the focused pair, 7 and 6 the normal pair.
Status StatementControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const ColorScheme colors = QueryTextColors();
  highlight_foreground_ = colors[5];
  highlight_background_ = colors[4];
  foreground_ = colors[7];
  background_ = colors[6];
  TakeHelpId(header_, true);
  refresh_countdown_ = RefreshIntervalOf(header_);
  return Status::kSuccess;
}

// A frame's width loses four columns before lines are counted, so a frame of 60 wraps the prompt
// at 56. Without a frame the control's own width is used unreduced.
Result<uint16_t> StatementControl::GetHeight(const FrameGeometry* frame) {
  const int width = frame != nullptr ? frame->width - 2 - 2 : width_;
  const std::u16string prompt = PromptOrBlank(header_);
  return LineCountAt(prompt, width);
}

Status StatementControl::DrawPromptLine() {
  const auto foreground = ForegroundUnderCondition(header_, foreground_);
  // No foreground means that the condition leaves nothing to show, so the screen is not touched.
  if (!foreground) return Status::kUnsupported;
  // The grayed state is recognised by the returned colour alone. It wins over the focus: a grayed
  // statement never gets the highlight pair.
  const bool grayed = *foreground == kGrayedForeground;
  const uint8_t attribute = focus_ && !grayed ? static_cast<uint8_t>(highlight_foreground_ | highlight_background_)
                                              : static_cast<uint8_t>(*foreground | background_);
  const std::u16string prompt = PromptOrBlank(header_);
  DrawFitted(column_, row_, width_, height_, prompt, attribute);
  GetTextScreen().MarkDirty(row_, row_);
  return DrawResult(grayed);
}

Status LabelControl::Init(const ControlRecord& record) {
  KOVA_TRY(StatementControl::Init(record));
  // Set after the base Init, which handles the help id too, so that the statement's own help is
  // the one that stays.
  header_.help_string_id = StatementHelp(header_.question);
  return Status::kSuccess;
}

Status LabelControl::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey || !focus_) return Status::kUnsupported;
  if (KeyToAction(action.key()) != EngineAction::kEnter) return Status::kUnsupported;
  action.Clear();
  // Without a handler enter still counts as taken, so it is not offered on as an unhandled action.
  if (has_handler()) Notify(cookie());
  return Status::kSuccess;
}

Status ResetButtonControl::OnAction(ActionReader& action) {
  EngineAction code = EngineAction::kNone;
  if (action.kind() == ActionKind::kKey) code = KeyToAction(action.key());
  if (action.kind() == ActionKind::kClick) code = ClickToAction(&action.click());
  if (code != EngineAction::kEnter || !focus_) return Status::kUnsupported;
  const uint8_t* op = header_.question;
  // The opcode is checked before the action is cleared, so a malformed or different statement
  // leaves the action untouched.
  if (op == nullptr || op[0] != ifr::kResetButton || OpLength(op) < kResetDefaultIdField + 2) {
    return Status::kUnsupported;
  }
  action.Clear();
  return ApplyDefaultStoreToPage(header_, OpU16(op, kResetDefaultIdField));
}

Status ActionControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    // The zero test must precede the decrement, because the unsigned byte would wrap to 255. With
    // an interval of 3, two ticks bring the countdown to 2 and 1, and the third reloads it and
    // refreshes.
    if (RefreshIntervalOf(header_) == 0 || refresh_countdown_ == 0) return Status::kUnsupported;
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = RefreshIntervalOf(header_);
    // The driver is called on a refresh only for an interactive question whose enclosing
    // suppress-if value matches. Any other question reports success without a callback.
    if (header_.condition != nullptr &&
        FindEnclosingSuppressIfValue(header_.condition, header_.question) == kActionRefreshValue &&
        (header_.flags & ControlRecord::kInteractive) != 0) {
      return InvokeActionControlCallback(header_, header_.question_id);
    }
    return Status::kSuccess;
  }
  if (!focus_ || ActionCodeOf(*this, action) != EngineAction::kEnter) return Status::kUnsupported;
  action.Clear();
  // The reset request is recorded before the driver is involved. The results of routing and
  // callback are both dropped, so a failure in either neither withdraws the request nor changes
  // the returned success.
  if ((header_.flags & ControlRecord::kResetRequired) != 0) ResetNeeded = true;
  (void)RouteActionQuestionConfig(&header_);
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    SaveControlOldValue(nullptr);
    (void)InvokeActionControlCallback(header_, header_.question_id);
  }
  return Status::kSuccess;
}

// Returns 0 when the statement is no text opcode or is too short to hold a second text.
uint16_t TextControl::TextTwoId() const {
  const uint8_t* op = header_.question;
  if (op == nullptr || op[0] != ifr::kText || OpLength(op) < kTextTwoField + 2) return 0;
  return OpU16(op, kTextTwoField);
}

Status TextControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  background_ = QueryTextColors()[0];
  TakeHelpId(header_, true);
  foreground_ = kGrayedForeground;
  refresh_countdown_ = RefreshIntervalOf(header_);
  // Fetched here so that GetHeight, which measures the stored copies, has texts to work with
  // before the first Draw.
  if (header_.question[0] == ifr::kText) {
    prompt_ = PromptText(header_);
    second_ = FetchText(header_.hii_handle, TextTwoId());
  }
  return Status::kSuccess;
}

void TextControl::SetTexts(const std::u16string* prompt, const std::u16string* second) {
  if (prompt != nullptr) prompt_ = *prompt;
  if (second != nullptr) second_ = *second;
}

// The taller column decides, with one line as the minimum. With a prompt column of 25 and a frame
// of 60, the second text wraps at 33 and the prompt at 23.
Result<uint16_t> TextControl::GetHeight(const FrameGeometry* frame) {
  const int frame_width = frame != nullptr ? frame->width : width_;
  const uint16_t second_lines = LineCountAt(second_, frame_width - PromptColumn() - 2);
  const uint16_t prompt_lines = LineCountAt(prompt_.empty() ? std::u16string(1, u' ') : prompt_, PromptColumn() - 2);
  return std::max<uint16_t>({second_lines, prompt_lines, 1});
}

Status TextControl::Draw() {
  const auto foreground = ForegroundUnderCondition(header_, foreground_);
  if (!foreground) return Status::kUnsupported;
  // The strings are fetched again on each draw, so a text that was changed since Init appears
  // after a refresh.
  const std::u16string prompt = PromptText(header_);
  const std::u16string second = FetchText(header_.hii_handle, TextTwoId());
  SetTexts(&prompt, &second);
  if (prompt_.empty()) return Status::kUnsupported;
  const uint8_t attribute = static_cast<uint8_t>(*foreground | background_);
  DrawFitted(column_, row_, PromptColumn() - column_ + column_, height_, prompt_, attribute);
  if (!second_.empty()) {
    DrawFitted(static_cast<uint16_t>(column_ + PromptColumn()), row_, width_ - PromptColumn() - 2, height_, second_,
               attribute);
  }
  // Marks all rows the text covers: height 3 at row 5 gives rows 5 to 7, and height 0 still marks
  // row 5.
  GetTextScreen().MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  return Status::kSuccess;
}

Status TextControl::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kTick || RefreshIntervalOf(header_) == 0) return Status::kUnsupported;
  // The last step of the countdown is not stored: at 1 the tick reloads the interval and reports
  // success, so an interval of 3 refreshes on the third tick.
  if (refresh_countdown_ > 1) {
    --refresh_countdown_;
    return Status::kUnsupported;
  }
  refresh_countdown_ = RefreshIntervalOf(header_);
  return Status::kSuccess;
}

Status SubmenuControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  TakeHelpId(header_, true);
  refresh_countdown_ = RefreshIntervalOf(header_);
  focus_ = false;
  const ColorScheme colors = QueryTextColors();
  focused_prompt_ = colors[9];
  normal_prompt_ = colors[10];
  highlight_foreground_ = colors[5];
  highlight_background_ = colors[4];
  normal_foreground_ = colors[7];
  normal_background_ = colors[6];
  foreground_ = colors[1];
  background_ = colors[0];
  return Status::kSuccess;
}

Result<uint16_t> SubmenuControl::GetHeight(const FrameGeometry* frame) {
  const int width = (frame != nullptr ? frame->width : width_) - 2;
  // The marker and its space are measured with the prompt, as they share its first line.
  const std::u16string text = Sprintf(u"%c %s", kSubmenuMarker, PromptText(header_));
  return LineCountAt(text, width);
}

Status SubmenuControl::Draw() {
  const auto condition = ForegroundUnderCondition(header_, normal_foreground_);
  if (!condition) return Status::kUnsupported;
  const bool grayed = *condition == kGrayedForeground;
  const std::u16string prompt = PromptText(header_);
  if (prompt.empty()) return Status::kOutOfResources;
  uint8_t attribute = static_cast<uint8_t>((grayed ? kGrayedForeground : 0x01) | normal_background_);
  if (focus_) attribute = static_cast<uint8_t>(focused_prompt_ | highlight_background_);
  TextScreen& screen = GetTextScreen();
  // The marker and its space sit in the two columns before the prompt: with the prompt at column 5
  // the marker goes to 3. Columns 0 and 1 leave no such room, so the start is held at 0.
  const int start = column_ >= 2 ? column_ - 2 : 0;
  if (height_ <= 1) {
    std::u16string text = Sprintf(u"%c %s", kSubmenuMarker, prompt);
    if (DisplayWidth(text) > width_ + 2) text = CutWithEllipsis(text, width_ + 2, width_ - 2);
    screen.PutString(start, row_, text, attribute);
  } else {
    // The marker is drawn apart from the prompt, so that wrapped lines align under the prompt and
    // not under the marker.
    screen.PutString(start, row_, Sprintf(u"%c ", kSubmenuMarker), attribute);
    DrawFitted(column_, row_, width_, height_, prompt, attribute);
  }
  screen.MarkDirty(row_, row_);
  return DrawResult(grayed);
}

Status SubmenuControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    if (refresh_countdown_ == 0) return Status::kUnsupported;
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = RefreshIntervalOf(header_);
    return Status::kSuccess;
  }
  if (!focus_ || ActionCodeOf(*this, action) != EngineAction::kEnter) return Status::kUnsupported;
  action.Clear();
  SaveControlOldValue(nullptr);
  ControlNotice local{.kind = NoticeKind::kGoToPage};
  ControlNotice& notice = cookie() != nullptr ? *cookie() : local;
  // Both fields are set on each use, because a shared cookie may still hold the page index of an
  // earlier refusal.
  notice.kind = NoticeKind::kGoToPage;
  notice.page_index = header_.destination_page_id;
  Notify(&notice);
  if ((header_.flags & ControlRecord::kInteractive) == 0) return Status::kSuccess;
  // The callback and the lookup below work from this copy, so the question's identity stays the
  // same whatever the callback does to the shown controls.
  const ControlRecord header = header_;
  const Status status = RunInteractiveControlCallback(header, header.question_id, EngineCallbackAction::kChanging);
  // kUnsupported is not a refusal; the page change then stands.
  if (IsError(status) && status != Status::kUnsupported) {
    // The driver refused: stay on the page of the reference.
    notice.page_index = header.page_id;
    Notify(&notice);
    return Status::kSuccess;
  }
  // The question as it stands now: on the page shown, or (after the page change) in the engine's records.
  const ControlRecord* again = nullptr;
  // After the page change the reference is usually no longer in the current question list, so the
  // engine's records are searched by the same three keys: type, handle and question id.
  if (EngineControl* shown = FindControlState(header.control_type, header.hii_handle, header.question_id)) {
    again = &shown->header();
  } else if (const EngineTables* tables = GetEngineTables(); tables != nullptr && tables->controls() != nullptr) {
    for (const ControlRecord& record : *tables->controls()) {
      if (record.control_type == header.control_type && record.hii_handle == header.hii_handle &&
          record.question_id == header.question_id) {
        again = &record;
        break;
      }
    }
  }
  const TextAppSeams& seams = GetTextAppSeams();
  if (again != nullptr && seams.special_control != nullptr && seams.special_control(*again)) {
    if (SetupApp* app = GetSetupApp()) app->redraw = true;
  }
  return Status::kSuccess;
}

}  // namespace kova::engine
