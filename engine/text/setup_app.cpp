/*
 * Builds and runs the text front end. The application holds a page for each usable page record, a
 * page holds its frames, and a frame holds its controls. Dispatch offers an action to the current
 * page, which passes it to its frames and they to their controls; what is left goes to the
 * function keys and click regions. Controls answer through notices that HandleNotice routes back
 * to the application, which then changes the page, the value cache or exit_result. Init must come
 * first, and RebuildPages destroys the page objects, so code that may have caused a rebuild must
 * not use them afterwards.
 */
#include "engine/text/setup_app.h"

#include <algorithm>

#include "common/shift_state.h"
#include "engine/browser/main_loop_work.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/expr/record_conditions.h"
#include "engine/forms/form_parser.h"
#include "engine/hii/route_state.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/settings/passwords.h"
#include "engine/settings/save_discard.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/control_parts.h"
#include "engine/text/date_time_controls.h"
#include "engine/text/menu_control.h"
#include "engine/text/message_box.h"
#include "engine/text/numeric_control.h"
#include "engine/text/password_control.h"
#include "engine/text/selection_control.h"
#include "engine/text/statement_controls.h"
#include "engine/text/string_control.h"
#include "engine/text/subtitle_control.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_layout.h"
#include "engine/text/text_screen.h"
#include "kova/string_ids.h"

namespace kova::engine {
namespace {

constexpr uint16_t kLayoutMargin = 2;
constexpr uint8_t kScrollBarAttribute = 0x71;
constexpr uint16_t kFooterString = strings::kVersionLine;
constexpr uint16_t kEmptyHelpString = strings::kEmpty;
constexpr uint16_t kLegendString = strings::kTextKeyLegend;
// A frame kind that holds no controls.
constexpr uint32_t kNoControlsFrame = 7;
constexpr uint16_t kGeneralHelpString = strings::kGeneralHelpText;
// The click that the click decoder turns into escape.
constexpr uint32_t kEscapeClickKind = 1;
// The lines of the key legend that a click runs, counted from the top of its region.
constexpr uint32_t kLegendHelpLine = 4;
constexpr uint32_t kLegendDiscardLine = 5;
constexpr uint32_t kLegendDefaultsLine = 6;
constexpr uint32_t kLegendSaveLine = 7;
constexpr uint32_t kLegendExitLine = 8;
// These are compared with key_code, not with the scan code or the character. SetupApp::OnAction
// swallows such keys.
constexpr uint32_t kCapsLockKey = 31;
constexpr uint32_t kScrollLockKey = 103;
constexpr uint32_t kNumLockKey = 85;

// The question frame starts at column 1 and is 64 wide, which leaves column 65 for the scroll bar
// before the help at 67. A change of width or left edge must keep that column free.
constexpr TextFrameLayout kWideFrames[] = {
    {frame_kind::kTitle, 1, 0, 100, 1, 0, 0, 0x0F, 0x10},     {frame_kind::kMenu, 1, 0, 100, 1, 1, 0, 0x07, 0x10},
    {frame_kind::kQuestions, 1, 0, 64, 26, 3, 1, 0x01, 0x70}, {frame_kind::kHelp, 1, 0, 32, 11, 3, 67, 0x01, 0x70},
    {frame_kind::kLegend, 1, 0, 32, 13, 16, 67, 0x01, 0x70},  {frame_kind::kFooter, 1, 0, 100, 1, 30, 0, 0x07, 0x10},
};
// Here the question frame ends at column 51, the scroll bar takes 52 and the help starts at 54.
constexpr TextFrameLayout kNarrowFrames[] = {
    {frame_kind::kTitle, 1, 0, 80, 1, 0, 0, 0x0F, 0x10},      {frame_kind::kMenu, 1, 0, 80, 1, 1, 0, 0x07, 0x10},
    {frame_kind::kQuestions, 1, 0, 51, 20, 3, 1, 0x01, 0x70}, {frame_kind::kHelp, 1, 0, 25, 9, 3, 54, 0x01, 0x70},
    {frame_kind::kLegend, 1, 0, 25, 9, 13, 54, 0x01, 0x70},   {frame_kind::kFooter, 1, 0, 80, 1, 23, 0, 0x07, 0x10},
};

// The fixed entries of the exit page: prompt and help of the engine's own strings. The help ids are fixed as well;
// the package holds no text under them.
struct ExitEntry {
  uint16_t prompt;
  uint16_t help;
};
constexpr uint16_t kLoadFailSafeDefaultsHelp = 35;
constexpr uint16_t kLoadOptimizedDefaultsHelp = 38;
constexpr uint16_t kSaveAndExitHelp = 41;
constexpr uint16_t kExitWithoutSavingHelp = 153;
constexpr uint16_t kSaveAndResetHelp = 44;
constexpr uint16_t kResetWithoutSavingHelp = 154;
// The order here is the order on the page. OnExitEntry tells the entries apart by their prompt, so
// moving a row needs no change there, while a new row needs a case of its own.
constexpr ExitEntry kExitEntries[] = {
    {strings::kLoadFailSafeDefaults, kLoadFailSafeDefaultsHelp},
    {strings::kLoadOptimizedDefaults, kLoadOptimizedDefaultsHelp},
    {strings::kSaveAndExit, kSaveAndExitHelp},
    {strings::kExitWithoutSaving, kExitWithoutSavingHelp},
    {strings::kSaveAndReset, kSaveAndResetHelp},
    {strings::kResetWithoutSaving, kResetWithoutSavingHelp},
};
// Their statements, TEXT opcodes that the labels read their prompt and help from.
struct ExitOpcodes {
  // The labels' records point into these bytes, so the array has to outlive the controls.
  std::array<std::array<uint8_t, 8>, std::size(kExitEntries)> ops{};
  ExitOpcodes() {
    for (size_t i = 0; i < std::size(kExitEntries); ++i) {
      // A length of 8, then both ids with the low byte first: an id of 0x0123 is stored as 23 01.
      ops[i] = {ifr::kText,
                8,
                static_cast<uint8_t>(kExitEntries[i].prompt),
                static_cast<uint8_t>(kExitEntries[i].prompt >> 8),
                static_cast<uint8_t>(kExitEntries[i].help),
                static_cast<uint8_t>(kExitEntries[i].help >> 8),
                0,
                0};
    }
  }
};
// Static, so that the pointers handed to the labels stay valid across rebuilds of the pages.
const ExitOpcodes& ExitStatements() {
  static const ExitOpcodes statements;
  return statements;
}

// Not owned. SetupApp::Init sets it, and the destructor or ReleaseSetupApp clears it.
SetupApp* g_app = nullptr;
TextAppSeams g_seams;

// Gives the control classes one common function type, so that a table row can hold it as a plain
// pointer.
template <typename T>
std::unique_ptr<EngineControl> Make() {
  return std::make_unique<T>();
}

struct TextControlRow {
  uint16_t control_type;
  std::unique_ptr<EngineControl> (*create)();
  // Empty for controls whose notices the frame does not route; AddControl then sets no handler.
  std::optional<NoticeKind> notice;
};

// The control classes of the text front end, by the control type of their records.
const TextControlRow kTextControls[] = {
    {0x01, &Make<SubmenuControl>, NoticeKind::kGoToPage},
    {0x02, &Make<LabelControl>, NoticeKind::kButtonChosen},
    {0x03, &Make<TextControl>, std::nullopt},
    {0x04, &Make<DateControl>, std::nullopt},
    {0x05, &Make<TimeControl>, std::nullopt},
    {0x06, &Make<SelectionControl>, NoticeKind::kValueChanged},
    {0x08, &Make<SubtitleControl>, std::nullopt},
    {0x0A, &Make<SelectionControl>, NoticeKind::kValueChanged},
    {0x0B, &Make<NumericControl>, NoticeKind::kValueChanged},
    {0x0D, &Make<PasswordControl>, NoticeKind::kPasswordChanged},
    {0x0E, &Make<MenuControl>, NoticeKind::kMenuEntryChosen},
    {0x0F, &Make<OrderedListControl>, NoticeKind::kValueChanged},
    {0x13, &Make<StringControl>, NoticeKind::kValueChanged},
    {0x1B, &Make<ActionControl>, std::nullopt},
    {0x1C, &Make<ResetButtonControl>, std::nullopt},
    // A check box shown as a switch is a selection of its two options here.
    {0x1F, &Make<SelectionControl>, NoticeKind::kValueChanged},
};

// The box of the key legend's help line: the keys of the text front end.
void ShowGeneralHelp() {
  MessageBox box;
  if (IsError(box.Init({0, kGeneralHelpString}))) return;
  box.SetTitle(std::u16string(u"General Help"));
  (void)box.SetType(static_cast<uint8_t>(BoxButtons::kOk));
  (void)RunMessageBox(box);
}

// The click regions get this function instead of a record, because the current page changes and
// its record goes away when the pages are rebuilt. It gives null without an application or a page.
const PageRecord* CurrentPageRecord() {
  const SetupApp* app = GetSetupApp();
  return app != nullptr && app->current_page() != nullptr ? &app->current_page()->record() : nullptr;
}

// Scan code, character and shift state must all agree with a row. The question frame asks this so
// that its consistency check also comes before a function key.
bool IsFunctionKey(const KeyRecord& key) {
  if (g_seams.function_keys == nullptr) return false;
  for (const TextFunctionKey& row : g_seams.function_keys()) {
    if (key.scan_code == row.key.scan_code && key.character == row.key.character &&
        MatchShiftState(row.key.shift_mask, key.shift_state)) {
      return true;
    }
  }
  return false;
}

}  // namespace

// Read when a page is built, so a change of layout reaches the pages built after it.
std::span<const TextFrameLayout> TextFrameTable() {
  if (GetTextLayout().wide) return kWideFrames;
  return kNarrowFrames;
}

const TextAppSeams& GetTextAppSeams() { return g_seams; }
void SetTextAppSeams(const TextAppSeams& seams) { g_seams = seams; }

SetupApp* GetSetupApp() { return g_app; }
void SetSetupApp(SetupApp* app) { g_app = app; }

void RefreshSetupApp(bool language) {
  if (g_app == nullptr) return;
  g_app->redraw = true;
  // A change of language leaves a running edit alone; other refreshes end the edit of the focused
  // question.
  if (language) return;
  const SetupPage* page = g_app->current_page();
  const SetupFrame* list = page != nullptr ? page->questions() : nullptr;
  if (list != nullptr && list->focused() != nullptr) list->focused()->EndEdit();
}

void ReleaseSetupApp(bool nested_flow) {
  if (g_app == nullptr) return;
  // A nested flow keeps the application and just withdraws the exit, so that the outer flow can go
  // on.
  if (nested_flow) {
    g_app->exit_result = ExitResult::kNone;
    return;
  }
  g_app = nullptr;
}

// An unknown type gives null and leaves *notice as the caller set it. Several types share
// SelectionControl.
std::unique_ptr<EngineControl> CreateTextControl(uint16_t control_type, std::optional<NoticeKind>* notice) {
  for (const TextControlRow& row : kTextControls) {
    if (row.control_type != control_type) continue;
    if (notice != nullptr) *notice = row.notice;
    return row.create();
  }
  return nullptr;
}

// Searches the question frame of the current page and nothing else, so a control on another page
// counts as not found. The pointer is good until the pages are rebuilt.
EngineControl* FindControlState(uint16_t control_type, HiiHandleValue handle, uint16_t question_id) {
  const SetupApp* app = GetSetupApp();
  const SetupPage* page = app != nullptr ? app->current_page() : nullptr;
  const SetupFrame* list = page != nullptr ? page->questions() : nullptr;
  if (list == nullptr) return nullptr;
  for (size_t i = 0; i < list->control_count(); ++i) {
    EngineControl* control = list->control(i);
    const ControlRecord& header = control->header();
    if (header.control_type == control_type && header.hii_handle == handle && header.question_id == question_id) {
      return control;
    }
  }
  return nullptr;
}

// Pending means an edit that is still open in a frame's focused control, not values in the cache
// that await saving.
bool PageHasPendingChanges(const SetupPage& page) {
  for (uint32_t kind = 0; kind <= frame_kind::kFooter; ++kind) {
    const SetupFrame* frame = page.frame(kind);
    if (frame != nullptr && frame->focused() != nullptr && frame->focused()->editing()) return true;
  }
  return false;
}

// The frame.

FrameGeometry SetupFrame::geometry() const {
  return {layout_.left, layout_.top, layout_.width, layout_.height, layout_.kind};
}

std::vector<EngineControl*> SetupFrame::pointers() const {
  std::vector<EngineControl*> out;
  out.reserve(controls_.size());
  for (const auto& control : controls_) out.push_back(control.get());
  return out;
}

Status SetupFrame::Init(const TextFrameLayout& layout) {
  layout_ = layout;
  // Page 0 gets no blank line, so Draw does not clear the rows of its frames first.
  if (page_id_ != 0) blank_line_.assign(layout_.width, u' ');
  first_ = 0;
  last_ = 0;
  return Status::kSuccess;
}

void SetupFrame::HandleNotice(EngineControl& control, ControlNotice* notice) {
  // A null notice carries nothing to act on, for instance when a popup was closed without a
  // choice.
  if (notice == nullptr) return;
  switch (notice->kind) {
    case NoticeKind::kGoToPage:
      app_.OnSubmenuChosen(*this, control, *notice);
      break;
    case NoticeKind::kMenuEntryChosen:
      app_.OnMenuChosen(*notice);
      break;
    case NoticeKind::kValueChanged:
      app_.OnControlValueChanged(control, *notice);
      break;
    case NoticeKind::kPasswordChanged:
      app_.OnPasswordValueChanged(control, *notice);
      break;
    case NoticeKind::kButtonChosen:
      app_.OnExitEntry(control);
      break;
    default:
      break;
  }
}

// The handler keeps pointers to this frame and to the control. Both live on the heap behind unique
// pointers, so they stay put when the lists grow. A control whose Init fails is dropped before it
// joins the lists.
Status SetupFrame::AddControl(const ControlRecord& record) {
  std::optional<NoticeKind> notice_kind;
  std::unique_ptr<EngineControl> control = CreateTextControl(record.control_type, &notice_kind);
  if (!control) {
    if (record.control_type == control_type::kNone) ++skipped_;
    return Status::kUnsupported;
  }
  auto notice = std::make_unique<ControlNotice>();
  if (notice_kind) {
    notice->kind = *notice_kind;
    EngineControl* raw = control.get();
    (void)control->SetHandler([this, raw](EngineObject&, ControlNotice* given) { HandleNotice(*raw, given); },
                              notice.get());
  }
  KOVA_TRY(control->Init(record));
  // The menu bar spans its whole frame; in a frame of 64 columns other controls get 60. Height and
  // row are provisional, as Draw measures and places the questions again.
  const uint16_t width =
      layout_.kind == frame_kind::kMenu ? layout_.width : static_cast<uint16_t>(layout_.width - kLayoutMargin - 2);
  (void)control->SetSize(width, 1);
  control->set_frame_kind(layout_.kind);
  (void)control->SetPosition(static_cast<uint16_t>(layout_.left + kLayoutMargin),
                             static_cast<uint16_t>(layout_.top + controls_.size()));
  // controls_ and notices_ grow together, and a notice must live as long as the control that was
  // given its address.
  controls_.push_back(std::move(control));
  notices_.push_back(std::move(notice));
  const std::vector<EngineControl*> all = pointers();
  FrameGeometry frame = geometry();
  if (layout_.scroll_bar != 0 && frame.height > 2) frame.height -= 2;
  // Worked out again after each control, so the window is usable even when a later record is
  // refused.
  last_ = FindFrameVisibleRange(all, frame, 0, true).value_or(0);
  return Status::kSuccess;
}

Status SetupFrame::FocusControl(size_t index) {
  if (index >= controls_.size()) return Status::kInvalidParameter;
  // The new control has to accept before the others lose the focus, so a refusal leaves the old
  // focus as it was.
  KOVA_TRY(controls_[index]->SetFocus(true));
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (i != index) (void)controls_[i]->SetFocus(false);
  }
  focused_ = static_cast<uint32_t>(index);
  return Status::kSuccess;
}

// The step on which the focus searches are built: false for an index out of range, a hidden
// control or one that refuses, with the present focus untouched.
bool SetupFrame::Offer(size_t index) {
  if (index >= controls_.size() || !IsShown(controls_[index]->header())) return false;
  return IsOk(FocusControl(index));
}

Status SetupFrame::FocusQuestion(uint16_t question_id) {
  // The page's records include those that no control shows (checks, rules): the frame's own controls are searched.
  for (size_t i = 0; i < controls_.size(); ++i) {
    const ControlRecord& header = controls_[i]->header();
    // A control without a statement is passed over even if its question id happens to match.
    if (header.question_id != question_id || header.question == nullptr) continue;
    KOVA_TRY(FocusControl(i));
    // The window moves no further than needed: a question above it becomes its first row, one
    // below it becomes its last.
    if (i < first_) WindowStartingAt(i);
    if (i > last_) WindowEndingAt(i);
    return Status::kSuccess;
  }
  return Status::kNotFound;
}

// Scrolls to the top and takes the first control that accepts. If none does, the frame is left
// without a focus.
void SetupFrame::FocusFirst() {
  if (focused() != nullptr) (void)focused()->SetFocus(false);
  focused_ = kNoFocus;
  WindowStartingAt(0);
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (Offer(i)) break;
  }
}

Status SetupFrame::FillFrame(const PageRecord& page) {
  focused_ = kNoFocus;
  // Page 0 is the exit page: it shows the engine's fixed entries instead of controls from the
  // tables.
  if (page_id_ == 0) {
    controls_.clear();
    notices_.clear();
    bool focus_taken = false;
    for (const auto& statement : ExitStatements().ops) (void)AddLabelControl(statement.data(), focus_taken);
    return Status::kSuccess;
  }
  const EngineTables* tables = GetEngineTables();
  const auto* controls = tables != nullptr ? tables->controls() : nullptr;
  if (controls != nullptr) {
    for (const uint32_t position : page.controls) {
      // The page lists its controls by position in the table of controls, and positions past its
      // end are skipped.
      if (position < controls->size()) (void)AddControl((*controls)[position]);
    }
  }
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (Offer(i)) break;
  }
  return Status::kSuccess;
}

// The record keeps the pointer, so the statement has to outlive the control. Its prompt is copied
// into the record because OnExitEntry recognises the entry by it.
Status SetupFrame::AddLabelControl(const uint8_t* statement, bool& focus_taken) {
  ControlRecord entry;
  entry.hii_handle = kEngineQuestionsHandle;
  entry.control_type = control_type::kLabel;
  entry.flags = ControlRecord::kInUse;
  entry.question = statement;
  entry.prompt_string_id = StatementPrompt(statement);
  KOVA_TRY(AddControl(entry));
  // Just the first label that accepts gets the focus; without the flag each new label would take
  // it from the one before.
  if (!focus_taken && Offer(controls_.size() - 1)) focus_taken = true;
  return Status::kSuccess;
}

Status SetupFrame::InitFrameControls(const PageRecord& page) {
  // The colours must be in force while the controls are made, because controls such as the
  // selection copy them in Init.
  const ScopedFrameColors colors(layout_.kind);
  switch (layout_.kind) {
    case frame_kind::kQuestions:
      return FillFrame(page);
    case frame_kind::kTitle:
    case frame_kind::kFooter:
    case frame_kind::kHelp:
    case frame_kind::kLegend:
      KOVA_TRY(AddFrameSubtitle(layout_.kind));
      // The footer's text is fixed and set once here. Title, help and legend get theirs from
      // SetupPage::Draw.
      if (layout_.kind == frame_kind::kFooter) SetText(kEngineQuestionsHandle, kFooterString);
      return Status::kSuccess;
    case frame_kind::kMenu: {
      ControlRecord menu;
      menu.hii_handle = page.hii_handle;
      menu.control_type = control_type::kMenu;
      menu.page_id = page.page_id;
      menu.flags = ControlRecord::kInUse;
      // Static because the menu's record keeps a pointer to it.
      static constexpr uint8_t kMenuStatement[] = {ifr::kSubtitle, 7, 0, 0, 0, 0, 0};
      menu.question = kMenuStatement;
      KOVA_TRY(AddControl(menu));
      // The bar takes left and right whatever the list's focus.
      (void)FocusControl(0);
      return Status::kSuccess;
    }
    case kNoControlsFrame:
      return Status::kSuccess;
    default:
      return Status::kInvalidParameter;
  }
}

Status SetupFrame::AddFrameSubtitle(uint32_t kind) {
  if (kind != frame_kind::kTitle && kind != frame_kind::kHelp && kind != frame_kind::kLegend &&
      kind != frame_kind::kFooter) {
    return Status::kUnsupported;
  }
  // The opcode is a member, since the subtitle reads its string id from these bytes. The id starts
  // as 0, and SetText fills in bytes 2 and 3.
  subtitle_opcode_ = {ifr::kSubtitle, 7, 0, 0, 0, 0, 0};
  ControlRecord record;
  record.hii_handle = kEngineQuestionsHandle;
  record.control_type = control_type::kSubtitle;
  record.flags = ControlRecord::kInUse;
  record.question = subtitle_opcode_.data();
  text_handle_ = record.hii_handle;
  auto control = std::make_unique<SubtitleControl>();
  KOVA_TRY(control->Init(record));
  // A scroll bar costs one cell on each side, and the help is one column narrower: 32 columns
  // without a scroll bar give a text of 31.
  const uint16_t b = layout_.scroll_bar != 0 ? 1 : 0;
  const uint16_t s = kind == frame_kind::kHelp ? 1 : 0;
  control->set_frame_kind(kind);
  (void)control->SetPosition(layout_.left + b, layout_.top + b);
  (void)control->SetSize(static_cast<uint16_t>(layout_.width - s - 2 * b),
                         static_cast<uint16_t>(layout_.height - 2 * b));
  (void)control->SetColors(layout_.foreground, layout_.background);
  (void)control->SetAlignment(kind == frame_kind::kHelp || kind == frame_kind::kLegend ? 1 : 0);
  controls_.push_back(std::move(control));
  // Nothing reports through this notice, but it keeps notices_ in step with controls_.
  notices_.push_back(std::make_unique<ControlNotice>());
  return Status::kSuccess;
}

// Does nothing for string 0 or in a frame whose first control is not its own subtitle, such as the
// question frame.
void SetupFrame::SetText(HiiHandleValue handle, uint16_t string_id) {
  if (string_id == 0 || controls_.empty()) return;
  EngineControl& first = *controls_.front();
  if (first.header().control_type != control_type::kSubtitle || first.header().question != subtitle_opcode_.data())
    return;
  const uint16_t old_id = static_cast<uint16_t>(subtitle_opcode_[2] | subtitle_opcode_[3] << 8);
  // Draw sets the texts again each time. Leaving early on the same text keeps the place that the
  // user scrolled to.
  if (old_id == string_id && text_handle_ == handle) return;
  subtitle_opcode_[2] = static_cast<uint8_t>(string_id);
  subtitle_opcode_[3] = static_cast<uint8_t>(string_id >> 8);
  // A subtitle reads its package list from its record, and a new text starts at its first line: the subtitle is
  // bound again.
  auto& subtitle = static_cast<SubtitleControl&>(first);
  // Saved before Init and put back after it, together with the layout's colours.
  const Alignment alignment = subtitle.alignment();
  // A copy, so that Init does not read from the very header that it replaces.
  ControlRecord record = first.header();
  record.hii_handle = handle;
  (void)subtitle.Init(record);
  (void)subtitle.SetColors(layout_.foreground, layout_.background);
  (void)subtitle.SetAlignment(static_cast<uint8_t>(alignment));
  text_handle_ = handle;
}

// Fixes the last control and lets the first follow from what fits above it. If no range is found,
// the window is that one control.
void SetupFrame::WindowEndingAt(size_t last) {
  last_ = static_cast<uint32_t>(last);
  first_ = FindFrameVisibleRange(pointers(), geometry(), static_cast<uint16_t>(last), false).value_or(last_);
}

// The counterpart: the first control is fixed and the last follows from the heights below it.
void SetupFrame::WindowStartingAt(size_t first) {
  first_ = static_cast<uint32_t>(first);
  last_ = FindFrameVisibleRange(pointers(), geometry(), static_cast<uint16_t>(first), true).value_or(first_);
}

std::optional<size_t> SetupFrame::NextShown(size_t from, bool up) const {
  // The index is signed, so that going up from 0 ends at -1. The starting control itself is not
  // considered.
  for (int i = static_cast<int>(from) + (up ? -1 : 1); i >= 0 && i < static_cast<int>(controls_.size());
       i += up ? -1 : 1) {
    if (IsShown(controls_[i]->header())) return static_cast<size_t>(i);
  }
  return std::nullopt;
}

// Keys must not go to a control that has been scrolled out of sight.
void SetupFrame::DropFocusOutsideWindow() {
  if (focused_ == kNoFocus || (focused_ >= first_ && focused_ <= last_)) return;
  if (focused() != nullptr) (void)focused()->SetFocus(false);
  focused_ = kNoFocus;
}

// Searches in three stages: the window, the controls beyond it, and then the other end of the
// list. With at least one shown control it reports success, even if no control took the focus.
Status SetupFrame::MoveFocus(bool up) {
  bool any_shown = false;
  for (const auto& control : controls_) any_shown = any_shown || IsShown(control->header());
  if (!any_shown) return Status::kUnsupported;
  // Inside the window first.
  int i = focused_ != kNoFocus ? static_cast<int>(focused_)
                               : (up ? static_cast<int>(last_) + 1 : static_cast<int>(first_) - 1);
  // Without a focus the start lies just outside the window, so the first control tried is last_
  // going up and first_ going down.
  for (i += up ? -1 : 1; i >= static_cast<int>(first_) && i <= static_cast<int>(last_); i += up ? -1 : 1) {
    if (Offer(static_cast<size_t>(i))) return Status::kSuccess;
  }
  // Then beyond it, one shown control at a time.
  size_t edge = up ? first_ : last_;
  // The window follows at each step, even when the control refuses the focus, so plain text lines
  // can be scrolled into view. Each step goes strictly further, which ends the loop.
  while (const auto next = NextShown(edge, up)) {
    if (up) {
      WindowStartingAt(*next);
    } else {
      WindowEndingAt(*next);
    }
    if (Offer(*next)) {
      DropFocusOutsideWindow();
      return Status::kSuccess;
    }
    edge = *next;
  }
  // Then around.
  if (up) {
    // The list is not empty, as a shown control was found above.
    size_t last_shown = controls_.size() - 1;
    while (last_shown > 0 && !IsShown(controls_[last_shown]->header())) --last_shown;
    WindowEndingAt(last_shown);
    // Signed, because with first_ at 0 an unsigned counter would never fall below it.
    for (int j = static_cast<int>(last_); j >= static_cast<int>(first_); --j) {
      if (Offer(static_cast<size_t>(j))) break;
    }
  } else {
    size_t first_shown = 0;
    while (first_shown + 1 < controls_.size() && !IsShown(controls_[first_shown]->header())) ++first_shown;
    WindowStartingAt(first_shown);
    for (size_t j = first_; j <= last_; ++j) {
      if (Offer(j)) break;
    }
  }
  // If nothing in the new window accepted, the old focus is now out of sight and is given up.
  DropFocusOutsideWindow();
  return Status::kSuccess;
}

Status SetupFrame::PageUp() {
  if (first_ == 0) return Status::kSuccess;
  // The new window ends just above the old one, so no control is skipped.
  WindowEndingAt(first_ - 1);
  // At the top the window is filled downwards again. Coming from first_ 3, it would otherwise hold
  // just controls 0 to 2.
  if (first_ == 0) WindowStartingAt(0);
  if (focused() != nullptr) (void)focused()->SetFocus(false);
  focused_ = kNoFocus;
  for (size_t j = first_; j <= last_; ++j) {
    if (Offer(j)) break;
  }
  return Status::kSuccess;
}

// With 25 controls of one row and room for ten, the window goes from 0-9 to 10-19 and then to
// 15-24: the rest, 20-24, is filled up from above.
Status SetupFrame::PageDown() {
  if (controls_.empty() || last_ + 1 >= controls_.size()) return Status::kSuccess;
  WindowStartingAt(last_ + 1);
  if (last_ + 1 >= controls_.size()) WindowEndingAt(controls_.size() - 1);
  if (focused() != nullptr) (void)focused()->SetFocus(false);
  focused_ = kNoFocus;
  // Searched from the bottom, so the focus lands on the last control that accepts, while PageUp
  // takes the first.
  for (int j = static_cast<int>(last_); j >= static_cast<int>(first_); --j) {
    if (Offer(static_cast<size_t>(j))) break;
  }
  return Status::kSuccess;
}

// Counts rows instead of controls, so that a question of several lines weighs as much as it takes
// on the screen. Hidden controls count for nothing.
void SetupFrame::DrawScrollBar() {
  TextScreen& screen = GetTextScreen();
  const int column = layout_.left + layout_.width;
  int total = 0;
  int above = 0;
  int inside = 0;
  for (size_t i = 0; i < controls_.size(); ++i) {
    if (!IsShown(controls_[i]->header())) continue;
    const int h = std::max<int>(controls_[i]->height(), 1);
    total += h;
    if (i < first_) above += h;
    if (i >= first_ && i <= last_) inside += h;
  }
  const int top = layout_.top;
  const int bottom = layout_.top + layout_.height - 2;
  // The rows between the two arrows: top 3 and height 26 put the lower arrow on row 27 and leave
  // 23.
  const int track = bottom - top - 1;
  // Also keeps the divisions below from a total of zero.
  if (track <= 0 || total == 0) return;
  // With 50 rows in total, 10 above and 25 inside, a track of 23 gives a thumb that starts at 4
  // and is 11 long.
  const int thumb_start = above * track / total;
  const int thumb_length = std::max(1, inside * track / total);
  screen.PutString(column, top, u"\u25B2", kScrollBarAttribute);
  screen.PutString(column, bottom, u"\u25BC", kScrollBarAttribute);
  for (int r = 0; r < track; ++r) {
    const bool thumb = r >= thumb_start && r < thumb_start + thumb_length;
    screen.PutString(column, top + 1 + r, thumb ? u"\u2588" : u"\u2591", kScrollBarAttribute);
  }
}

// Settles the focus, measures the questions, places those that fit from first_ on and then paints
// them. The order matters: placing needs the heights, and painting needs the final window and
// focus.
Status SetupFrame::Draw() {
  if (layout_.visible == 0 || controls_.empty()) return Status::kUnsupported;
  bool find_focus = focused_ == kNoFocus;
  if (EngineControl* control = focused()) {
    // During an edit the control alone is painted, so the frame does not draw over its popup.
    if (control->editing()) return control->Draw();
    // The focus is set again at each Draw, and a control that now refuses loses it. The help frame
    // keeps its control regardless.
    if (GetControlCondition(control->header()) == ControlCondition::kNormal && IsError(control->SetFocus(true)) &&
        layout_.kind != frame_kind::kHelp) {
      focused_ = kNoFocus;
      find_focus = true;
    }
  }
  TextScreen& screen = GetTextScreen();
  const uint8_t attribute = static_cast<uint8_t>(layout_.foreground | layout_.background);
  if (!blank_line_.empty()) {
    // Clears the rows except the last, 25 of a frame of 26, while a frame of a single row clears
    // that one.
    for (int r = 0; r + 1 < layout_.height || (layout_.height == 1 && r == 0); ++r) {
      screen.PutString(layout_.left, layout_.top + r, blank_line_, attribute);
    }
  }
  const bool questions = layout_.kind == frame_kind::kQuestions;
  const FrameGeometry frame = geometry();
  int total = 0;
  if (questions) {
    for (const auto& control : controls_) {
      if (!IsShown(control->header())) continue;
      // Heights can change with the stored value or the language, so they are measured at each
      // Draw.
      const auto rows = control->GetHeight(&frame);
      const uint16_t h = rows.ok() ? std::max<uint16_t>(*rows, 1) : 1;
      (void)control->SetSize(control->width(), h);
      total += h;
    }
    // Once the questions fit again, the window goes back to the top; otherwise the upper ones
    // would stay scrolled away.
    if (layout_.scroll_bar != 0 && total < layout_.height) first_ = 0;
  }
  int row = questions ? layout_.top : controls_.front()->row();
  const int last_row = layout_.top + layout_.height - 1;
  for (size_t i = first_; i < controls_.size(); ++i) {
    EngineControl& control = *controls_[i];
    if (!IsShown(control.header())) continue;
    const int h = std::max<int>(control.height(), 1);
    // The frame's last row stays free: with top 3 and height 26 a control may end on row 27 at the
    // latest. A control that is alone in its frame is placed whatever its height.
    if (controls_.size() > 1 && row + h - 1 >= last_row) break;
    (void)control.SetPosition(control.column(), static_cast<uint16_t>(row));
    row += h;
    // Replaces the estimate of the window functions with what was really placed.
    last_ = static_cast<uint32_t>(i);
  }
  // A new value can gray or hide the question that had the focus, and a substitute is then sought
  // among the placed ones.
  if (EngineControl* control = focused();
      control != nullptr && questions && GetControlCondition(control->header()) != ControlCondition::kNormal) {
    (void)control->SetFocus(false);
    focused_ = kNoFocus;
    find_focus = true;
  }
  if (find_focus && questions) {
    for (size_t i = first_; i <= last_ && i < controls_.size(); ++i) {
      if (Offer(i)) break;
    }
  }
  for (size_t i = first_; i <= last_ && i < controls_.size(); ++i) {
    if (IsShown(controls_[i]->header()) || !questions) (void)controls_[i]->Draw();
  }
  if (questions && controls_.size() > 1) {
    const bool was_shown = layout_.scroll_bar != 0;
    // Decided after painting, from the rows of the shown questions. The bar comes as soon as they
    // reach the frame's height, since the last row is not used.
    layout_.scroll_bar = total >= layout_.height ? 1 : 0;
    if (layout_.scroll_bar != 0) {
      // The bar's column lies outside the blank line, so it has to be wiped separately when the
      // bar goes.
      DrawScrollBar();
    } else if (was_shown) {
      for (int r = 0; r < layout_.height; ++r)
        screen.PutString(layout_.left + layout_.width, layout_.top + r, u" ", attribute);
    }
  }
  screen.MarkDirty(layout_.top, layout_.top + layout_.height - 1);
  return Status::kSuccess;
}

Status SetupFrame::OnAction(ActionReader& action) {
  if (controls_.empty() || action.kind() == ActionKind::kClick || action.kind() == ActionKind::kNone) {
    return Status::kUnsupported;
  }
  if (action.kind() == ActionKind::kTick) {
    bool any = false;
    for (const auto& control : controls_) {
      // The call stands before the "or", so that the tick reaches the remaining controls too once
      // one of them has succeeded. Each counts down its own refresh.
      any = IsOk(control->OnAction(action)) || any;
    }
    return any ? Status::kSuccess : Status::kUnsupported;
  }
  // A text frame's single control sees every key (the help text scrolls with k and m).
  EngineControl* control = focused();
  if (control == nullptr && layout_.kind != frame_kind::kQuestions) control = controls_.front().get();
  if (control != nullptr && IsOk(control->OnAction(action))) {
    action.Clear();
    return Status::kSuccess;
  }
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  const EngineAction code = KeyToAction(action.key());
  // Checked before a key moves the focus or runs a function. If the check holds, the key is used
  // up and the page is drawn again.
  if (layout_.kind == frame_kind::kQuestions && (code != EngineAction::kNone || IsFunctionKey(action.key())) &&
      CheckInconsistentIf(page_id_)) {
    action.Clear();
    app_.redraw = true;
    return Status::kSuccess;
  }
  if (layout_.kind != frame_kind::kQuestions) return Status::kUnsupported;
  Status status = Status::kUnsupported;
  switch (code) {
    case EngineAction::kUp:
      status = MoveFocus(true);
      break;
    case EngineAction::kDown:
      status = MoveFocus(false);
      break;
    case EngineAction::kPageUp:
      status = PageUp();
      break;
    case EngineAction::kPageDown:
      status = PageDown();
      break;
    case EngineAction::kHome:
      // The guard bounds the loop in case PageUp makes no headway.
      for (size_t guard = 0; first_ != 0 && guard <= controls_.size(); ++guard) (void)PageUp();
      status = Status::kSuccess;
      break;
    case EngineAction::kEnd:
      for (size_t guard = 0; last_ + 1 < controls_.size() && guard <= controls_.size(); ++guard) (void)PageDown();
      status = Status::kSuccess;
      break;
    default:
      return Status::kUnsupported;
  }
  // A key that led nowhere stays in place for the page and the application.
  if (IsOk(status)) action.Clear();
  return status;
}

// The page.

SetupFrame* SetupPage::frame(uint32_t kind) const {
  for (const auto& frame : frames_) {
    if (frame->kind() == kind) return frame.get();
  }
  return nullptr;
}

Status SetupPage::Init(const PageRecord& record) {
  record_ = record;
  frames_.clear();
  Status status = Status::kSuccess;
  // The frames are made in the order of the table, and Draw paints them in that order.
  for (const TextFrameLayout& layout : TextFrameTable()) {
    auto frame = std::make_unique<SetupFrame>(app_, record.page_id);
    (void)frame->Init(layout);
    status = frame->InitFrameControls(record);
    frames_.push_back(std::move(frame));
  }
  return status;
}

void SetupPage::SetFrameText(uint32_t kind, HiiHandleValue handle, uint16_t string_id) {
  if (SetupFrame* target = frame(kind)) target->SetText(handle, string_id);
}

// Help belongs to the focused question and is looked up in that question's package list. Without a
// focus or a help text the engine's empty string takes its place.
void SetupPage::UpdateHelpText() {
  // The help is set once, so that a help text that stays keeps the place that it was scrolled to.
  HiiHandleValue handle = kEngineQuestionsHandle;
  uint16_t help = kEmptyHelpString;
  const SetupFrame* list = questions();
  const EngineControl* control = list != nullptr ? list->focused() : nullptr;
  if (control != nullptr && control->focused() && control->header().help_string_id != 0) {
    handle = control->header().hii_handle;
    help = control->header().help_string_id;
  }
  SetFrameText(frame_kind::kHelp, handle, help);
}

Status SetupPage::Draw() {
  SetupFrame* list = questions();
  UpdateHelpText();
  const EngineTables* tables = GetEngineTables();
  const ScreenTextIds defaults = tables != nullptr ? tables->screen_text_ids() : ScreenTextIds{};
  // The page's own title comes from its package list, the default one from the engine's strings.
  if (record_.title_bar_string_id != 0) {
    SetFrameText(frame_kind::kTitle, record_.hii_handle, record_.title_bar_string_id);
  } else {
    SetFrameText(frame_kind::kTitle, kEngineQuestionsHandle, defaults.title_bar);
  }
  SetFrameText(frame_kind::kLegend, kEngineQuestionsHandle, kLegendString);
  if (app_.redraw && app_.navigation != Navigation::kNone) app_.navigation = Navigation::kNone;
  // During an edit the other frames are not painted, so that the popup stays whole.
  if (list != nullptr && list->focused() != nullptr && list->focused()->editing()) return list->Draw();
  // Drawing the question list can move the focus, which calls for another help text. The frames
  // are then painted once more with it, and the limit of two passes keeps this from going on
  // without end.
  for (size_t pass = 0; pass < 2; ++pass) {
    const uint32_t focus_before = list != nullptr ? list->focused_index() : kNoFocus;
    bool restart = false;
    for (const auto& frame : frames_) {
      (void)frame->Draw();
      if (frame.get() == list && list->focused_index() != focus_before) {
        UpdateHelpText();
        restart = true;
        break;
      }
    }
    if (!restart) break;
  }
  app_.redraw = false;
  return Status::kSuccess;
}

// A page without a parent goes back through the history alone. A page below another prefers the
// history and falls back on its parent.
Status SetupPage::GoBack() {
  const auto keys = app_.PageKeys();
  if (record_.parent_page_id == 0) {
    const auto step = app_.history().Find(key(), keys);
    // With no step to go back to, the error lets the escape travel on to the application.
    if (!step.ok()) return step.status();
    app_.SetCurrentPage(static_cast<uint32_t>(step->page_index));
    app_.redraw = true;
    return Status::kSuccess;
  }
  // A page that is its own parent leads nowhere.
  if (record_.parent_page_id == record_.page_id) return Status::kUnsupported;
  // The page is not left while its check holds; success means that the key has been dealt with.
  if (CheckInconsistentIf(record_.page_id)) return Status::kSuccess;
  // Resets the page being left, so that it opens at its top the next time.
  if (SetupFrame* list = questions()) list->FocusFirst();
  const auto step = app_.history().Find(key(), keys);
  app_.SetCurrentPage(step.ok() ? static_cast<uint32_t>(step->page_index) : record_.parent_page_id);
  app_.redraw = true;
  app_.navigation = Navigation::kJump;
  return Status::kSuccess;
}

Status SetupPage::OnAction(ActionReader& action) {
  const uint32_t before = app_.current_page_index();
  // Taken before the action is handled, because the action can change the current page.
  const PageKey own = key();
  Status status = Status::kUnsupported;
  // The questions come first, so the help and the menu bar see just the keys that the list has no
  // use for.
  static constexpr uint32_t kOrder[] = {frame_kind::kQuestions, frame_kind::kTitle, frame_kind::kHelp,
                                        frame_kind::kLegend,    frame_kind::kMenu,  frame_kind::kFooter};
  for (const uint32_t kind : kOrder) {
    SetupFrame* target = frame(kind);
    if (target != nullptr && IsOk(target->OnAction(action))) {
      status = Status::kSuccess;
      break;
    }
  }
  // A modal page swallows its unused keys, escape included. Clearing the action makes Dispatch
  // stop at the empty action instead of offering it to the function keys.
  if (IsError(status) && record_.is_modal() && action.kind() == ActionKind::kKey) {
    action.Clear();
    return Status::kUnsupported;
  }
  if (IsError(status) && action.kind() != ActionKind::kNone) {
    EngineAction code = EngineAction::kNone;
    if (action.kind() == ActionKind::kKey) code = KeyToAction(action.key());
    if (action.kind() == ActionKind::kClick) code = ClickToAction(&action.click());
    if (code == EngineAction::kEscape) {
      status = GoBack();
      if (IsOk(status)) action.Clear();
    }
  }
  FormParser* parser = GetFormParser();
  // Rebuilding destroys the controls, so it waits while an edit is open or a driver callback is
  // still running.
  if (parser != nullptr && parser->forms_changed() && !PageHasPendingChanges(*this) && !IsDriverCallbackActive()) {
    parser->DrainPendingFormUpdates();
    // The page objects are built again; this one is gone.
    (void)app_.RebuildPages();
    // No member may be read here, since RebuildPages has destroyed this page.
    return Status::kSuccess;
  }
  // Records the step whichever way the page changed, so the submenu handler need not do it.
  if (IsOk(status) && app_.current_page_index() != before) {
    const SetupPage* now = app_.current_page();
    (void)app_.history().Push(own, now != nullptr ? std::optional<PageKey>(now->key()) : std::nullopt);
  }
  return status;
}

// The application.

SetupApp::~SetupApp() {
  // ReleaseSetupApp may have cleared the pointer already, or another application may have taken
  // its place.
  if (GetSetupApp() == this) SetSetupApp(nullptr);
  if (owns_reader_) SetSharedActionReader(nullptr);
}

// Order counts: the application is made known before the pages are built, and the opening page is
// chosen before the history starts from it.
Status SetupApp::Init() {
  SetSharedActionReader(ActionReader::Create());
  owns_reader_ = true;
  if (SharedActionReader() == nullptr) return Status::kOutOfResources;
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || tables->pages().empty()) return Status::kOutOfResources;
  const auto pages = tables->pages();
  SetSetupApp(this);
  pages_.clear();
  for (uint32_t i = 0; i < pages.size(); ++i) {
    // Holds the index of the page under construction; the opening page is chosen after the loop.
    current_ = i;
    (void)AddPage(pages[i]);
  }
  current_ = 0;
  // Opens the first page after page 0 that has no parent and is not marked kNotATab. If there is
  // none, page 0 stays current.
  for (uint32_t i = 0; i < pages_.size(); ++i) {
    if (pages_[i] && pages[i].parent_page_id == 0 && (pages[i].flags & PageRecord::kNotATab) == 0 && i != 0) {
      current_ = i;
      break;
    }
  }
  history_ = std::make_unique<PageHistory>(pages_.size(), 0);
  ResetHistory();
  bindings_.clear();
  if (GetTextAppSeams().function_keys != nullptr) {
    for (const TextFunctionKey& row : GetTextAppSeams().function_keys()) {
      auto binding = std::make_unique<KeyBinding>();
      binding->Init(row.key);
      // Copied out of the row, so that the handler does not depend on the table after the loop.
      auto* handler = row.handler;
      (void)binding->SetHandler([this, handler](EngineObject&, ControlNotice*) { handler(*this); }, nullptr);
      bindings_.push_back(std::move(binding));
    }
  }
  regions_.clear();
  // Regions are made for both layouts, the wide ones first. OnAction picks them by position, 0 to
  // 2 or 3 to 5, so this order and three areas for each layout must be kept.
  for (const bool wide : {true, false}) {
    TextLayout& layout = GetTextLayout();
    const bool was = layout.wide;
    layout.wide = wide;
    for (const ClickArea& area : TextClickAreas()) {
      auto region = std::make_unique<ClickRegion>();
      region->Init(area.region, &CurrentPageRecord);
      const ClickTarget target = area.target;
      (void)region->SetHandler(
          [this, target](EngineObject& sender, ControlNotice*) {
            if (target == ClickTarget::kMainArea) OnMainAreaClick();
            if (target == ClickTarget::kLegend) OnLegendClick(static_cast<const ClickRegion&>(sender));
          },
          nullptr);
      regions_.push_back(std::move(region));
    }
    // The flag was changed just to read the other layout's areas and has to go back to its real
    // value.
    layout.wide = was;
  }
  // current_ was assigned directly above; this call brings CurrentPageId in line with it.
  SetCurrentPage(current_);
  redraw = true;
  return Status::kSuccess;
}

// Puts exactly one entry into pages_ whatever happens, null for an unused or failed page, so that
// an index into the page table is also an index into pages_.
Status SetupApp::AddPage(const PageRecord& record) {
  if (record.hii_handle == 0) {
    pages_.push_back(nullptr);
    return Status::kSuccess;
  }
  auto page = std::make_unique<SetupPage>(*this);
  const Status status = page->Init(record);
  if (IsError(status)) {
    pages_.push_back(nullptr);
    return status;
  }
  pages_.push_back(std::move(page));
  return Status::kSuccess;
}

// Destroys the pages with their frames and controls, so a caller that belongs to one of them must
// return at once. The page and the focus are restored by index.
Status SetupApp::RebuildPages() {
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr) return Status::kNotReady;
  const uint32_t keep = current_;
  // The question that had the focus keeps it when the page is still there.
  const SetupFrame* list = current_page() != nullptr ? current_page()->questions() : nullptr;
  // Read before the pages are cleared, as the list goes away with them.
  const uint32_t focus = list != nullptr ? list->focused_index() : kNoFocus;
  pages_.clear();
  for (uint32_t i = 0; i < tables->pages().size(); ++i) {
    current_ = i;
    (void)AddPage(tables->pages()[i]);
  }
  // If the old page no longer exists, page 0 is tried.
  SetCurrentPage(keep < pages_.size() && pages_[keep] ? keep : 0);
  if (SetupFrame* rebuilt = current_page() != nullptr ? current_page()->questions() : nullptr;
      rebuilt && focus != kNoFocus) {
    (void)rebuilt->FocusControl(focus);
  }
  ResetHistory();
  redraw = true;
  return Status::kSuccess;
}

// An index without a page is ignored and the current page stays. Callers that need to know have to
// compare afterwards, as OnSubmenuChosen does.
void SetupApp::SetCurrentPage(uint32_t index) {
  if (index >= pages_.size() || !pages_[index]) return;
  current_ = index;
  CurrentPageId = index;
  redraw = true;
}

// Missing pages get a filler key, because the index that the history returns is used as an index
// into pages_.
std::vector<PageKey> SetupApp::PageKeys() const {
  std::vector<PageKey> keys;
  for (const auto& page : pages_) keys.push_back(page ? page->key() : PageKey{0, 0xFFFFFFFF});
  return keys;
}

// The new history begins with the current page, so the page must be set before this is called.
void SetupApp::ResetHistory() {
  history_ = std::make_unique<PageHistory>(pages_.size(), 0);
  if (const SetupPage* page = current_page()) (void)history_->Push(std::nullopt, page->key());
}

Status SetupApp::OnAction(ActionReader& action) {
  // Function keys come before the click regions and the lock keys, and the first binding that
  // takes the action ends the search.
  for (const auto& binding : bindings_) {
    if (IsOk(binding->OnAction(action))) return Status::kSuccess;
  }
  const TextScreen& screen = GetTextScreen();
  size_t from = 0;
  size_t to = 0;
  // The screen's size selects the regions of its layout. With another size the range stays empty,
  // and clicks find no region.
  if (screen.rows() == kWantedRows && screen.columns() == kWantedColumns && regions_.size() > 1) {
    from = 0;
    to = 3;
  } else if (screen.rows() == kFallbackRows && screen.columns() == kFallbackColumns && regions_.size() >= 6) {
    from = 3;
    to = 6;
  }
  // The handlers of the regions are not given the action, so it is lent to them here. It belongs
  // to the caller and is taken back on both ways out.
  offered_ = &action;
  for (size_t i = from; i < to && i < regions_.size(); ++i) {
    if (action.kind() == ActionKind::kClick && IsOk(regions_[i]->OnAction(action))) {
      offered_ = nullptr;
      return Status::kSuccess;
    }
  }
  offered_ = nullptr;
  if (action.kind() == ActionKind::kKey) {
    const KeyRecord& key = action.key();
    const bool lock = key.key_code == kCapsLockKey || key.key_code == kScrollLockKey || key.key_code == kNumLockKey;
    // Lock keys and strokes with neither scan code nor character have no use here and are cleared.
    if (lock || (key.scan_code == 0 && key.character == 0)) {
      action.Clear();
      return Status::kSuccess;
    }
  }
  return Status::kUnsupported;
}

Status SetupApp::Dispatch(ActionReader& action) {
  // The questions whose refresh group a driver signalled are read again between actions, and the page shows them.
  if (ServeRefreshGroups() != 0) redraw = true;
  // The page may have been rebuilt during the call, so its pointer is not used again afterwards.
  if (SetupPage* page = current_page(); page != nullptr && IsOk(page->OnAction(action))) return Status::kSuccess;
  // An action that the page cleared but did not report as handled ends here.
  if (action.kind() == ActionKind::kNone) return Status::kSuccess;
  return OnAction(action);
}

void SetupApp::ExitCurrentPage() {
  SetupPage* page = current_page();
  if (page == nullptr) return;
  const PageRecord& record = page->record();
  if (record.parent_page_id == 0) {
    // The answer to the question decides: a "no" takes back an exit chosen before.
    exit_result = DiscardAndExit() ? ExitResult::kDiscarded : ExitResult::kNone;
    return;
  }
  if (record.parent_page_id == record.page_id) return;
  // The key is taken before GoBack changes the page. The step is pushed here because this path
  // does not run through SetupPage::OnAction, which otherwise does it.
  const PageKey from = page->key();
  if (IsOk(page->GoBack()) && current_page() != nullptr) (void)history_->Push(from, current_page()->key());
}

void SetupApp::OnMainAreaClick() {
  if (offered_ == nullptr || offered_->kind() != ActionKind::kClick) return;
  // Other kinds of click in the main area have no effect and cause no redraw.
  if (offered_->click().kind != kEscapeClickKind) return;
  exit_result = DiscardAndExit() ? ExitResult::kDiscarded : ExitResult::kNone;
  redraw = true;
}

void SetupApp::OnLegendClick(const ClickRegion& region) {
  if (offered_ == nullptr || offered_->kind() != ActionKind::kClick) return;
  const ClickRecord& click = offered_->click();
  const EngineAction code = ClickToAction(&click);
  if (code != EngineAction::kClick1 && code != EngineAction::kEnter) return;
  // The exit page has no settings of its own to help with, discard or default.
  const bool settings_page = current_ != 0;
  switch (click.row - region.region().top) {
    case kLegendHelpLine:
      if (settings_page) ShowGeneralHelp();
      break;
    case kLegendDiscardLine:
      if (settings_page) DiscardAllChanges(true);
      break;
    case kLegendDefaultsLine:
      if (settings_page) LoadDefaults(DefaultsKind::kStandard, Confirmation::kOptimizedDefaults);
      break;
    case kLegendSaveLine:
      // A refused or failed save also takes back an exit that was chosen earlier.
      if (SaveAllChanges(Confirmation::kSaveAndExit)) {
        SavedInSession = true;
        exit_result = ExitResult::kSaved;
      } else {
        exit_result = ExitResult::kNone;
      }
      break;
    case kLegendExitLine:
      ExitCurrentPage();
      break;
    default:
      break;
  }
  redraw = true;
}

void SetupApp::OnSubmenuChosen(SetupFrame&, EngineControl& control, const ControlNotice& notice) {
  SetCurrentPage(notice.page_index);
  // The submenu can name a question to go to. It gets the focus after the change of page took
  // place and the question was found there, because SetCurrentPage ignores a bad index.
  const uint16_t target = control.header().reference_question_id;
  if (target != 0 && current_page() != nullptr && current_page()->page_id() == notice.page_index &&
      FindQuestionPositionOnPage(notice.page_index, target).ok()) {
    if (SetupFrame* list = current_page()->questions()) (void)list->FocusQuestion(target);
  }
  redraw = true;
  navigation = Navigation::kJump;
}

void SetupApp::OnMenuChosen(const ControlNotice& notice) {
  SetCurrentPage(notice.page_index);
  redraw = true;
  navigation = Navigation::kMenuChange;
  // Comes after SetCurrentPage, as the history starts again from the page just chosen.
  ResetHistory();
}

void SetupApp::OnControlValueChanged(EngineControl& control, const ControlNotice& notice) {
  const EngineTables* tables = GetEngineTables();
  // The index is used on the table of variables, so a notice that points past its end is dropped.
  if (tables == nullptr || notice.variable_index >= tables->variables().size()) return;
  (void)CacheSetBytes(notice.variable_index, notice.offset, notice.value);
  // The language is written a second time through the quiet path.
  if (notice.variable_index == variable_index::kLanguage) {
    (void)CacheSetBytesQuiet(notice.variable_index, notice.offset, notice.value);
  }
  // The flag is raised here and not lowered, so putting the old value back does not withdraw the
  // reset.
  if ((control.header().flags & ControlRecord::kResetRequired) != 0) ResetNeeded = true;
}

void SetupApp::OnPasswordValueChanged(EngineControl& control, const ControlNotice& notice) {
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || notice.variable_index >= tables->variables().size()) return;
  // Disk passwords go to the seam and do not enter the value cache.
  if (notice.variable_index == variable_index::kDiskSecurity) {
    if (g_seams.disk_password_changed != nullptr) (void)g_seams.disk_password_changed(control.header(), notice.text);
    return;
  }
  Bytes stored = PasswordNeedsEncoding(control.header()) ? EncodePasswordCopy(notice.text, notice.width) : Bytes();
  if (stored.empty()) {
    stored.assign(notice.width, 0);
    // A character takes two bytes, low byte first, and zeros fill the rest. A width of 20 bytes
    // holds ten characters, and longer text is cut.
    for (size_t i = 0; i < notice.text.size() && 2 * i + 1 < stored.size(); ++i) {
      stored[2 * i] = static_cast<uint8_t>(notice.text[i]);
      stored[2 * i + 1] = static_cast<uint8_t>(notice.text[i] >> 8);
    }
  }
  (void)CacheSetBytes(notice.variable_index, notice.offset, stored);
  // The working copy is overwritten after the cache has been given the bytes.
  std::fill(stored.begin(), stored.end(), uint8_t{0});
  if ((control.header().flags & ControlRecord::kResetRequired) != 0) ResetNeeded = true;
}

void SetupApp::OnExitEntry(EngineControl& control) {
  // The entries are told apart by the prompt that AddLabelControl put into the record. Unlike the
  // legend, a refused question leaves exit_result as it was.
  switch (control.header().prompt_string_id) {
    case strings::kLoadFailSafeDefaults:
      LoadDefaults(DefaultsKind::kManufacturing, Confirmation::kFailSafeDefaults);
      break;
    case strings::kLoadOptimizedDefaults:
      LoadDefaults(DefaultsKind::kStandard, Confirmation::kOptimizedDefaults);
      break;
    case strings::kSaveAndExit:
      if (SaveAllChanges(Confirmation::kSaveAndExit)) exit_result = ExitResult::kSaved;
      break;
    case strings::kExitWithoutSaving:
      if (DiscardAndExit()) exit_result = ExitResult::kDiscarded;
      break;
    case strings::kSaveAndReset:
      if (SaveChangesAndReset()) exit_result = ExitResult::kReset;
      break;
    case strings::kResetWithoutSaving:
      // Without a confirm function the question cannot be put, and nothing is discarded or reset.
      if (GetStoreSeams().confirm != nullptr && GetStoreSeams().confirm(Confirmation::kResetWithoutSaving)) {
        // Called with false, where the legend passes true: the user has just agreed to the reset.
        DiscardAllChanges(false);
        ResetNeeded = true;
        exit_result = ExitResult::kReset;
      }
      break;
    default:
      break;
  }
  redraw = true;
}

}  // namespace kova::engine
