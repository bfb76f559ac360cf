/*
 * Shows a question as one of its options, or as an ordered list of them, and turns keys, clicks
 * and ticks into new values. Draw reads the options and the stored value again before it paints,
 * so the screen follows the value cache. Enter opens a list popup that the control owns; the
 * popup's handler just sets flags, and OnAction acts on them once the popup's own call has
 * returned. A new value leaves through ReportValue before a driver callback runs. That callback
 * can rebuild the pages, so after it a control must not touch its members until it knows that it
 * still exists.
 */
#include "engine/text/selection_control.h"

#include <algorithm>

#include "common/wide_format.h"
#include "engine/expr/control_callbacks.h"
#include "engine/expr/control_values.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/store/boot_options.h"
#include "engine/store/order_list.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/action_reader.h"
#include "engine/text/control_parts.h"
#include "engine/text/setup_app.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"
#include "engine/text/text_screen.h"

namespace kova::engine {
namespace {

// The columns that a list popup leaves free at the screen's right edge.
constexpr int kPopupRightMargin = 5;
// The columns that an ordered list's popup has beyond its widest entry.
constexpr int kOrderPopupMargin = 5;

// Keeps the low bytes of a value: 0x1FF at width 1 becomes 0xFF. Widths of 8 and more return
// early, because shifting a 64-bit number by 64 is undefined.
uint64_t Truncated(uint64_t value, size_t width) {
  return width >= 8 ? value : value & ((uint64_t{1} << (8 * width)) - 1);
}

}  // namespace

// The base Init comes first, since the rest reads header_. The colours are copied here, so a
// control keeps the scheme that was in force when it was initialised.
Status SelectionControl::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  // Either default is enough to let SyncSelection try the default before it falls back to the
  // smallest option.
  has_default_ = !record.standard_default.empty() || !record.manufacturing_default.empty();
  prompt_id_ = IfrPromptToken(header_.question);
  const ColorScheme colors = QueryTextColors();
  background_ = colors[0];
  foreground_ = colors[1];
  focused_prompt_ = colors[9];
  normal_prompt_ = colors[10];
  highlight_foreground_ = colors[5];
  highlight_background_ = colors[4];
  value_foreground_ = colors[7];
  TakeHelpId(header_, true);
  ReadOptions();
  // Counted in ticks by OnAction; 0 means that the question is not read again by itself.
  refresh_countdown_ = RefreshIntervalOf(header_);
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    interactive_ = true;
    question_id_ = header_.question_id;
  }
  popup_.reset();
  return Status::kSuccess;
}

// Rebuilds options_ in the question's own order. An ordered list therefore has to arrange it again
// afterwards, and moves that were not yet committed are lost.
void SelectionControl::ReadOptions() {
  const IfrOptions options = IfrOptionList(header_);
  strings_ =
      options.package_list != nullptr ? options.package_list : reinterpret_cast<efi::HiiHandle>(header_.hii_handle);
  options_.clear();
  // Strings and values pair up by position, and the shorter list decides: three strings with two
  // values give two options.
  for (size_t i = 0; i < options.strings.size() && i < options.values.size(); ++i) {
    options_.push_back({options.strings[i], options.values[i]});
  }
  if (options.interactive) {
    interactive_ = true;
    question_id_ = options.question_id;
  }
}

// An index past the end or a missing string gives empty text, which Draw then shows as "[]".
std::u16string SelectionControl::OptionText(size_t index) const {
  if (index >= options_.size()) return {};
  return FetchHiiString(strings_, options_[index].string_id).value_or(std::u16string());
}

// For these variables plus and minus move an entry within the order instead of cycling through the
// options.
bool SelectionControl::is_order_variable() const {
  return header_.variable_index == variable_index::kBootOrder ||
         header_.variable_index == variable_index::kDriverOrder ||
         header_.variable_index == variable_index::kLegacyDevOrder;
}

// Tries the stored value, then the default, then the option with the smallest value. The last two
// write to the cache, so a mere Draw can change the stored value.
void SelectionControl::SyncSelection() {
  current_ = 0;
  const ValuePlace place = PlaceOf(header_);
  const size_t width = std::min<size_t>(place.width, 8);
  const uint64_t stored = ReadQuestionNumber(header_, static_cast<uint16_t>(width));
  for (size_t i = 0; i < options_.size(); ++i) {
    // The option is cut to the stored width before the comparison, because the stored number has
    // no higher bytes. With equal values the first option wins.
    if (Truncated(options_[i].value, width) == stored) {
      current_ = static_cast<uint16_t>(i);
      return;
    }
  }
  // The boot and driver orders are exempt from the repair, which would overwrite a place in the
  // order with an option's value. An empty list has nothing to repair with.
  if (header_.variable_index == variable_index::kBootOrder || header_.variable_index == variable_index::kDriverOrder ||
      options_.empty()) {
    return;
  }
  // The repair writes the whole stored width, so that a value of 4 or 8 bytes becomes valid too.
  if (has_default_ && place.width != 0) {
    // Eight bytes are enough, as width was capped at 8 above.
    uint8_t defaults[8] = {};
    if (IsOk(CacheGetBytes(place.variable, place.offset, MutableByteView(defaults, width), true))) {
      uint64_t wanted = 0;
      // The lowest byte comes first: the bytes 34 12 make 0x1234.
      for (size_t i = 0; i < width; ++i) wanted |= uint64_t{defaults[i]} << (8 * i);
      for (size_t i = 0; i < options_.size(); ++i) {
        if (Truncated(options_[i].value, width) != wanted) continue;
        // The default counts as taken when its write succeeds. If the write fails, the search
        // stops and the smallest option below gets its turn.
        if (IsOk(CacheSetBytes(place.variable, place.offset, NumberBytes(options_[i].value, width)))) {
          current_ = static_cast<uint16_t>(i);
          return;
        }
        break;
      }
    }
  }
  // The list is not empty here, so index 0 is a valid start. Of equal values the first one stays.
  size_t smallest = 0;
  for (size_t i = 1; i < options_.size(); ++i) {
    if (options_[i].value < options_[smallest].value) smallest = i;
  }
  current_ = static_cast<uint16_t>(smallest);
  (void)CacheSetBytes(place.variable, place.offset, NumberBytes(options_[smallest].value, width));
}

// Shared with the ordered list. The prompt gets the columns up to PromptColumn(), where the value
// begins, and the attribute byte joins the given foreground with the control's background.
Status SelectionControl::DrawPromptPart(uint8_t foreground) {
  const std::u16string prompt = PromptOrBlank(header_);
  DrawFitted(column_, row_, PromptColumn(), height_, prompt, static_cast<uint8_t>(foreground | background_));
  return Status::kSuccess;
}

// An open popup is drawn in place of the control. Without a prompt colour from the question's
// condition nothing is drawn, and the options are not even read.
Status SelectionControl::Draw() {
  if (popup_) return popup_->Draw();
  const auto prompt_colour = ForegroundUnderCondition(header_, focus_ ? focused_prompt_ : normal_prompt_);
  if (!prompt_colour) return Status::kUnsupported;
  const bool grayed = *prompt_colour == kGrayedForeground;
  ReadOptions();
  SyncSelection();
  KOVA_TRY(DrawPromptPart(*prompt_colour));
  const std::u16string value = Sprintf(u"[%s]", OptionText(current_));
  // A grayed question keeps the gray foreground even with the focus, so the highlight marks a
  // value that can be changed.
  const uint8_t attribute = focus_ && !grayed
                                ? static_cast<uint8_t>(highlight_foreground_ | highlight_background_)
                                : static_cast<uint8_t>((grayed ? kGrayedForeground : value_foreground_) | background_);
  const int start = column_ + PromptColumn();
  const int room = static_cast<int>(width_) - PromptColumn();
  TextScreen& screen = GetTextScreen();
  int end = 0;
  if (height_ <= 1) {
    // With 30 columns of room the two limits are 26 and 23.
    const std::u16string shown = CutWithEllipsis(value, room - 4, room - 7);
    screen.PutString(start, row_, shown, attribute);
    end = start + DisplayWidth(shown);
  } else {
    DrawFitted(static_cast<uint16_t>(start), row_, room, height_, value, attribute);
    // For a value of several lines the width is capped at the room, so the filling below starts
    // within the first row or is left out.
    end = start + std::min(DisplayWidth(value), room);
  }
  // The value's attribute runs on to the control's last column: a focused choice is one bar.
  const int last = column_ + width_ - 1;
  if (end < last) screen.PutString(end, row_, std::u16string(last - end, u' '), attribute);
  screen.MarkDirty(row_, row_ + std::max<int>(height_, 1) - 1);
  return DrawResult(grayed);
}

// Finds the option by itself instead of calling SyncSelection, so that measuring neither repairs
// the cache nor moves current_. A value without a match is measured as option 0.
Result<uint16_t> SelectionControl::GetHeight(const FrameGeometry* frame) {
  ReadOptions();
  const uint64_t stored = ReadQuestionNumber(header_, std::min<uint16_t>(PlaceOf(header_).width, 8));
  size_t index = 0;
  for (size_t i = 0; i < options_.size(); ++i) {
    if (options_[i].value == stored) index = i;
  }
  const int frame_width = frame != nullptr ? frame->width : width_;
  // In a frame of 64 columns with the value starting 30 columns in, the text wraps at 30 columns.
  const uint16_t value_lines = LineCountAt(Sprintf(u"[%s]", OptionText(index)), frame_width - PromptColumn() - 4);
  const std::u16string prompt = PromptOrBlank(header_);
  const uint16_t prompt_lines = LineCountAt(prompt, PromptColumn() - 2);
  return std::max<uint16_t>({value_lines, prompt_lines, 1});
}

// The value is reported before the callback, so that the driver finds it in place. A caller that
// gets false must return without reading the control's members.
bool SelectionControl::CommitSelection() {
  // With no valid option there is nothing to report, and the control is still there.
  if (current_ >= options_.size()) return true;
  const ValuePlace place = PlaceOf(header_);
  const Bytes bytes = NumberBytes(options_[current_].value, std::min<size_t>(place.width, 8));
  ReportValue(bytes, true);
  if (!interactive_) return true;
  // A copy on the stack, because header_ goes away with the control if the callback has the pages
  // rebuilt.
  const ControlRecord header = header_;
  (void)RunInteractiveControlCallback(header, question_id_, EngineCallbackAction::kChanging);
  // Compares addresses without reading through this, so the test works even when the control has
  // been destroyed.
  return GetSetupApp() == nullptr ||
         FindControlState(header.control_type, header.hii_handle, header.question_id) == this;
}

// Does not swap anything itself: it reports the neighbour's option number as the new value of this
// place. With the order 3, 1, 2 and this control at position 1, up reports 3 and down reports 2.
Status SelectionControl::MoveOrderEntry(bool up) {
  const ValuePlace place = PlaceOf(header_);
  uint16_t result = 0;
  if (header_.variable_index == variable_index::kLegacyDevOrder) {
    const TextAppSeams& seams = GetTextAppSeams();
    if (seams.move_bbs_priority == nullptr) return Status::kUnsupported;
    const auto moved = seams.move_bbs_priority(header_, up);
    if (!moved.ok()) return moved.status();
    result = *moved;
  } else {
    const StoreSeams& store = GetStoreSeams();
    const auto options = header_.variable_index == variable_index::kBootOrder
                             ? (store.boot_options ? store.boot_options() : std::span<BootOptionRecord>())
                             : (store.driver_options ? store.driver_options() : std::span<BootOptionRecord>());
    // The marker stands for an empty place in the order, so meeting it below means that there is
    // no entry to move or to change places with.
    const uint16_t marker = FreeOptionNumber(options);
    const auto cached = CacheCopyBuffer(place.variable);
    if (!cached) return Status::kNotFound;
    const OrderList order = OrderFromBytes(*cached, std::max(options.size(), cached->size() / 2), marker);
    // An order holds two bytes for an entry, so offset 6 is position 3.
    const size_t position = place.offset / 2;
    if (position >= order.size() || order[position] == marker) return Status::kUnsupported;
    if (up) {
      // At the top the entry's own number is reported.
      result = order[position == 0 ? 0 : position - 1];
    } else {
      // Moving down needs a neighbour within the options as well as within the order, and it has
      // to be a real entry.
      if (position + 1 >= options.size() || position + 1 >= order.size() || order[position + 1] == marker)
        return Status::kUnsupported;
      result = order[position + 1];
    }
  }
  ReportValue(NumberBytes(result, 2), false);
  return Status::kSuccess;
}

Status SelectionControl::SelectionKey(ActionReader& action) {
  switch (ActionCodeOf(*this, action)) {
    case EngineAction::kEnter: {
      action.Clear();
      popup_ = std::make_unique<ListPopup>();
      // The edit state rises and falls with the popup. If the popup cannot be opened both are
      // taken back, and the key still counts as handled.
      edit_state_ = true;
      if (IsError(popup_->Init(header_))) {
        popup_.reset();
        edit_state_ = false;
        return Status::kSuccess;
      }
      // On a screen of 100 columns the popup gets at most 95.
      if (const int widest = GetTextScreen().columns() - kPopupRightMargin; popup_->width() > widest) {
        (void)popup_->SetSize(static_cast<uint16_t>(widest), popup_->height());
      }
      popup_->set_current(current_);
      // Both flags still hold the outcome of the previous popup and must be cleared before this
      // one takes actions.
      popup_finished_ = false;
      popup_chose_ = false;
      (void)popup_->SetHandler(
          [this](EngineObject&, ControlNotice* notice) {
            // Just notes the result: resetting popup_ here would destroy the object whose call is
            // still running. A null notice means that the popup closed without a choice.
            popup_finished_ = true;
            popup_chose_ = notice != nullptr;
          },
          nullptr);
      return popup_->Draw();
    }
    case EngineAction::kPlus:
      action.Clear();
      if (is_order_variable()) return MoveOrderEntry(true);
      if (options_.empty()) return Status::kSuccess;
      // Wraps at the end: with four options, 3 goes to 0.
      current_ = static_cast<uint16_t>((current_ + 1) % options_.size());
      (void)CommitSelection();
      // The control may be gone after CommitSelection, so nothing of it is read here.
      return Status::kSuccess;
    case EngineAction::kMinus:
      action.Clear();
      if (is_order_variable()) return MoveOrderEntry(false);
      if (options_.empty()) return Status::kSuccess;
      // The size is added before 1 is taken off, so that the unsigned sum cannot drop below zero:
      // with four options, 0 goes to 3.
      current_ = static_cast<uint16_t>((current_ + options_.size() - 1) % options_.size());
      (void)CommitSelection();
      return Status::kSuccess;
    default:
      return Status::kUnsupported;
  }
}

Status SelectionControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    // An open popup or an edit elsewhere on the page holds the refresh back, and the countdown
    // stands still meanwhile.
    if (popup_ || refresh_countdown_ == 0 || CurrentPageHasPendingChanges()) return Status::kUnsupported;
    // With an interval of 3 the value is read again on the third tick.
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = RefreshIntervalOf(header_);
    return RefreshControlValue(header_);
  }
  // Stands after the tick, so read-only and unfocused questions are still refreshed.
  if ((header_.flags & ControlRecord::kReadOnly) != 0 || !focus_) return Status::kUnsupported;
  if (!popup_) {
    if (action.kind() != ActionKind::kKey && action.kind() != ActionKind::kClick) return Status::kUnsupported;
    return SelectionKey(action);
  }
  (void)popup_->OnAction(action);
  // While the popup is open it takes the action whatever it made of it, so that no key reaches the
  // page behind.
  action.Clear();
  if (!popup_finished_) return Status::kSuccess;
  // The choice is read before the popup that holds it is destroyed.
  const uint16_t chosen = popup_->current();
  popup_.reset();
  edit_state_ = false;
  // Choosing the option that was already current reports nothing and runs no callback.
  if (popup_chose_ && chosen != current_) {
    current_ = chosen;
    if (!CommitSelection()) return Status::kSuccess;
  }
  return Status::kSuccess;
}

// The ordered list.

Status OrderedListControl::Init(const ControlRecord& record) {
  KOVA_TRY(SelectionControl::Init(record));
  TakeHelpId(header_, false);
  return Status::kSuccess;
}

// At least 1, because a size of 0 would put each position at the same byte of the stored order.
uint16_t OrderedListControl::element_size() const {
  const auto size = IfrOptionValueSize(header_);
  return size ? std::max<uint16_t>(size->size, 1) : 1;
}

// The limit is the byte right after the question header. The opcode's length is checked first, and
// a shorter opcode gives 0.
uint16_t OrderedListControl::maximum_entries() const {
  const uint8_t* op = header_.question;
  if (op == nullptr || (op[1] & ifr::kLengthMask) <= ifr::kQuestionHeaderEnd) return 0;
  return op[ifr::kQuestionHeaderEnd];
}

// Puts options into place by swapping. Options 1, 2, 3 with the stored order 3, 1, 2 become 3, 2,
// 1 and then 3, 1, 2. Options that the stored order does not name end up after the places it fills
// or where it matches nothing.
void OrderedListControl::ArrangeInStoredOrder() {
  ReadOptions();
  const uint16_t size = element_size();
  const Bytes stored = ReadQuestionBytes(header_, static_cast<uint16_t>(maximum_entries() * size));
  // Stops at the last whole element: five stored bytes of two-byte elements give two positions.
  for (size_t position = 0; position < options_.size() && (position + 1) * size <= stored.size(); ++position) {
    uint64_t element = 0;
    for (size_t b = 0; b < size && b < 8; ++b) element |= uint64_t{stored[position * size + b]} << (8 * b);
    // The search starts at the present position, so a number stored twice cannot pull away an
    // option that is already placed.
    for (size_t i = position; i < options_.size(); ++i) {
      if (Truncated(options_[i].value, size) == element) {
        std::swap(options_[position], options_[i]);
        break;
      }
    }
  }
}

// An option takes one row, as Draw cuts long texts instead of wrapping them, so the frame's width
// does not matter for them.
Result<uint16_t> OrderedListControl::GetHeight(const FrameGeometry*) {
  ArrangeInStoredOrder();
  const std::u16string prompt = PromptOrBlank(header_);
  const uint16_t prompt_lines = LineCountAt(prompt, PromptColumn() - 2);
  return std::max<uint16_t>({prompt_lines, static_cast<uint16_t>(options_.size()), 1});
}

Status OrderedListControl::Draw() {
  // Returning here also protects the moves made in the popup: arranging the options below would
  // put the stored order back before it is committed.
  if (popup_) return popup_->Draw();
  const auto prompt_colour = ForegroundUnderCondition(header_, focus_ ? focused_prompt_ : normal_prompt_);
  if (!prompt_colour) return Status::kUnsupported;
  const bool grayed = *prompt_colour == kGrayedForeground;
  ArrangeInStoredOrder();
  KOVA_TRY(DrawPromptPart(*prompt_colour));
  const uint8_t attribute = focus_ && !grayed
                                ? static_cast<uint8_t>(highlight_foreground_ | highlight_background_)
                                : static_cast<uint8_t>((grayed ? kGrayedForeground : value_foreground_) | background_);
  // Two columns are kept for the brackets, which are added after the text is cut.
  const int room = static_cast<int>(width_) - PromptColumn() - 2;
  TextScreen& screen = GetTextScreen();
  for (size_t i = 0; i < options_.size(); ++i) {
    const std::u16string text = OptionText(i);
    const std::u16string shown = DisplayWidth(text) > room ? CutWithEllipsis(text, room - 1, room - 4) : text;
    screen.PutString(column_ + PromptColumn(), row_ + static_cast<int>(i), Sprintf(u"[%s]", shown), attribute);
  }
  screen.MarkDirty(row_, row_ + std::max<int>(static_cast<int>(options_.size()), 1) - 1);
  return DrawResult(grayed);
}

// Opens the popup, or hands a popup that is already open the present order. MoveEntry relies on
// the second use after a swap.
bool OrderedListControl::OpenPopup() {
  std::vector<uint16_t> ids;
  ids.reserve(options_.size());
  for (const SelectionOption& option : options_) ids.push_back(option.string_id);
  if (!popup_) {
    popup_ = std::make_unique<ListPopup>();
    if (IsError(popup_->Init(header_))) {
      popup_.reset();
      return false;
    }
    int widest = 0;
    for (size_t i = 0; i < options_.size(); ++i) widest = std::max(widest, DisplayWidth(OptionText(i)));
    // The popup is only ever widened: with a widest entry of 20 columns it gets at least 25.
    if (popup_->width() < widest + kOrderPopupMargin) {
      (void)popup_->SetSize(static_cast<uint16_t>(widest + kOrderPopupMargin), popup_->height());
    }
  }
  popup_->SetOptionOrder(ids);
  popup_->set_current(current_ < options_.size() ? current_ : 0);
  return true;
}

// Swaps within options_ and lets current_ follow the entry. The stored order stays as it was until
// CommitOrder runs when the popup closes.
Status OrderedListControl::MoveEntry(bool up) {
  if (options_.empty()) return Status::kNotFound;
  // Checked before the index is computed, since current_ - 1 at 0 would wrap around.
  if (up ? current_ == 0 : size_t{current_} + 1 >= options_.size()) return Status::kNotFound;
  const uint16_t other = up ? current_ - 1 : current_ + 1;
  std::swap(options_[current_], options_[other]);
  current_ = other;
  if (popup_) {
    (void)OpenPopup();
    (void)popup_->Draw();
  }
  return Status::kSuccess;
}

void OrderedListControl::CommitOrder() {
  const bool boot_order =
      header_.variable_index == variable_index::kBootOrder || header_.variable_index == variable_index::kLegacyDevOrder;
  const uint16_t size = boot_order ? 2 : element_size();
  // At most the question's entries: a list with more options than that keeps its first ones.
  const size_t entries = boot_order ? options_.size() : std::min<size_t>(options_.size(), maximum_entries());
  // The boot orders take two bytes for each option. Other lists fill their whole storage: three
  // options of one byte in a question for five entries give five bytes, the last two zero.
  Bytes bytes(boot_order ? options_.size() * 2 : size_t{maximum_entries()} * size, 0);
  for (size_t i = 0; i < entries; ++i) {
    const Bytes element = NumberBytes(options_[i].value, size);
    std::copy(element.begin(), element.end(), bytes.begin() + static_cast<ptrdiff_t>(i * size));
  }
  // Reported ahead of the callback, so that the driver sees the new order.
  ReportValue(bytes, true);
  if ((header_.flags & ControlRecord::kInteractive) != 0) {
    // The list's opcode names no width: the driver is handed the value of as many entries as were written.
    ControlRecord header = header_;
    header.width = static_cast<uint16_t>(bytes.size());
    (void)RunInteractiveControlCallback(header, header.question_id, EngineCallbackAction::kChanging);
  }
}

Status OrderedListControl::OnAction(ActionReader& action) {
  if (action.kind() == ActionKind::kTick) {
    if (popup_ || refresh_countdown_ == 0 || CurrentPageHasPendingChanges()) return Status::kUnsupported;
    if (--refresh_countdown_ > 0) return Status::kUnsupported;
    refresh_countdown_ = RefreshIntervalOf(header_);
    return RefreshControlValue(header_);
  }
  if ((header_.flags & ControlRecord::kReadOnly) != 0 || !focus_) return Status::kUnsupported;
  EngineAction code = EngineAction::kNone;
  if (action.kind() == ActionKind::kKey) {
    code = KeyToAction(action.key());
  } else if (action.kind() == ActionKind::kClick) {
    code = ClickToAction(&action.click());
  }
  if (!popup_) {
    if (code != EngineAction::kEnter) return Status::kUnsupported;
    if (action.kind() == ActionKind::kClick && !ClickInside(*this, action.click())) return Status::kUnsupported;
    action.Clear();
    // Must come before OpenPopup, which takes over the order of options_.
    ArrangeInStoredOrder();
    if (!OpenPopup()) return Status::kSuccess;
    edit_state_ = true;
    popup_finished_ = false;
    (void)popup_->SetHandler(
        [this](EngineObject&, ControlNotice* notice) {
          popup_finished_ = true;
          if (notice != nullptr) current_ = notice->index;
        },
        nullptr);
    return popup_->Draw();
  }
  if (action.kind() == ActionKind::kClick) {
    const ClickRecord& click = action.click();
    // The first entry lies one row below the popup's top. With top 8, first visible entry 2 and
    // current entry 5 the row is 12.
    const int current_row = popup_->top() + 1 + (current_ - popup_->first_visible());
    const bool on_popup = static_cast<int>(click.column) >= popup_->left() &&
                          static_cast<int>(click.column) < popup_->left() + popup_->width() &&
                          static_cast<int>(click.row) >= popup_->top() - 1 &&
                          static_cast<int>(click.row) <= popup_->top() + popup_->height();
    // A drag starts on the current entry's row. After that a click on a row above acts as plus and
    // one below as minus, one place at a time; a click off the popup or of another kind ends it.
    if (on_popup && code == EngineAction::kClick2) {
      if (static_cast<int>(click.row) == current_row) {
        dragging_ = true;
      } else if (dragging_) {
        code = static_cast<int>(click.row) < current_row ? EngineAction::kPlus : EngineAction::kMinus;
      }
    } else {
      dragging_ = false;
    }
  }
  if (code == EngineAction::kPlus || code == EngineAction::kMinus) {
    action.Clear();
    return MoveEntry(code == EngineAction::kPlus);
  }
  (void)popup_->OnAction(action);
  action.Clear();
  // Keys may have moved the popup's bar, and the next plus or minus has to move the entry under
  // it.
  current_ = popup_->current();
  if (popup_finished_) {
    // The popup and the edit state go before the order is committed, because the commit can run a
    // driver callback.
    popup_.reset();
    edit_state_ = false;
    // Escape too keeps the order that the moves made.
    CommitOrder();
  }
  return Status::kSuccess;
}

}  // namespace kova::engine
