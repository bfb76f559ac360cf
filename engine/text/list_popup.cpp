#include "engine/text/list_popup.h"

#include <algorithm>

#include "common/engine_action.h"
#include "common/shift_state.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/text/action_reader.h"
#include "engine/text/text_colors.h"
#include "engine/text/text_lines.h"

namespace kova::engine {
namespace {

constexpr uint16_t kMadeUpUp = 1;
constexpr uint16_t kMadeUpDown = 2;
constexpr uint8_t kDisabledColour = 0x07;

std::u16string Fetch(efi::HiiHandle handle, uint16_t id) {
  if (id == 0 || id == kNoString) return {};
  return FetchHiiString(handle, id).value_or(u"");
}

}  // namespace

ListPopup::~ListPopup() { RestoreScreen(); }

void ListPopup::RestoreScreen() {
  if (saved_screen_) {
    GetTextScreen().Restore(std::move(*saved_screen_));
    saved_screen_.reset();
  }
}

Status ListPopup::Init(const ControlRecord& record) {
  KOVA_TRY(EngineControl::Init(record));
  const IfrOptions options = IfrOptionList(record);
  handle_ =
      options.package_list != nullptr ? options.package_list : reinterpret_cast<efi::HiiHandle>(record.hii_handle);
  option_ids_.assign(options.strings.begin(), options.strings.end());
  count_ = static_cast<uint16_t>(option_ids_.size());
  hidden_ = 0;
  item_mode_ = false;
  texts_.clear();
  int widest = 0;
  for (const uint16_t id : option_ids_) {
    texts_.push_back(Fetch(handle_, id));
    widest = std::max(widest, DisplayWidth(texts_.back()));
  }
  width_ = static_cast<uint16_t>(std::min(widest, GetTextScreen().columns() - 6));
  height_ = static_cast<uint16_t>(count_ + 2);
  title_.reset();
  if (const std::u16string prompt =
          Fetch(reinterpret_cast<efi::HiiHandle>(record.hii_handle), IfrPromptToken(record.question));
      !prompt.empty()) {
    title_ = prompt;
  }
  Layout();
  return Status::kSuccess;
}

void ListPopup::SetOptionOrder(std::span<const uint16_t> string_ids) {
  if (item_mode_) return;
  option_ids_.assign(string_ids.begin(), string_ids.end());
  count_ = static_cast<uint16_t>(option_ids_.size());
  texts_.clear();
  for (const uint16_t id : option_ids_) texts_.push_back(Fetch(handle_, id));
}

Status ListPopup::SetItems(const ListItems& list) {
  item_mode_ = true;
  handle_ = list.handle;
  items_ = list.items;
  count_ = static_cast<uint16_t>(items_.size());
  hidden_ = std::min<uint16_t>(list.hidden, count_);
  height_ = static_cast<uint16_t>(count_ - hidden_ + 2);
  texts_.clear();
  int widest = 0;
  for (const ListItem& item : items_) {
    texts_.push_back(item.is_separator() ? std::u16string() : Fetch(handle_, item.string_id));
    if (item.state == ListItemState::kNormal || item.state == ListItemState::kDisabled) {
      widest = std::max(widest, DisplayWidth(texts_.back()));
    }
  }
  const int columns = GetTextScreen().columns();
  width_ = static_cast<uint16_t>(std::min(widest, columns - 6));
  title_.reset();
  if (std::u16string title = Fetch(handle_, list.title_id); !title.empty()) title_ = std::move(title);
  below_text_.reset();
  if (std::u16string help = Fetch(handle_, list.help_id); !help.empty()) {
    width_ = static_cast<uint16_t>(std::max<int>(width_, WidestLine(help) + 4));
    below_text_ = std::move(help);
  }
  Layout();
  return Status::kSuccess;
}

void ListPopup::Layout() {
  TextScreen& screen = GetTextScreen();
  if (title_) {
    const int room = screen.columns() - 9;
    if (DisplayWidth(*title_) + 3 > room) title_ = title_->substr(0, FitStringToWidth(*title_, std::max(room, 0)));
    width_ = static_cast<uint16_t>(std::max(static_cast<int>(width_), DisplayWidth(*title_) + 7));
  }
  width_ = static_cast<uint16_t>(width_ + 4);
  current_ = first_ = 0;
  scroll_bar_ = false;
  if (height_ > screen.rows() - 10) {
    height_ = static_cast<uint16_t>(std::max(screen.rows() - 10, 3));
    width_ = static_cast<uint16_t>(width_ + 1);
    last_ = static_cast<uint16_t>(std::max(screen.rows() - 13, 0));
  } else {
    last_ = static_cast<uint16_t>(std::max(height_ - 3, 0));
  }
  const ColorScheme colors = QueryTextColors();
  foreground_ = colors[kPopupForeground];
  background_ = colors[kPopupBackground];
  frame_ = true;
  if (!saved_screen_) saved_screen_ = screen.Save();
}

void ListPopup::FollowCurrent(int window) {
  const int n = listed();
  if (current_ < first_) {
    first_ = current_;
  } else if (current_ > first_ + window - 1) {
    if (current_ == first_ + window || current_ + window > n) {
      first_ = static_cast<uint16_t>(std::max(current_ - window + 1, 0));
    } else {
      first_ = current_;
    }
  }
  last_ = static_cast<uint16_t>(std::min(first_ + window - 1, n - 1));
}

Status ListPopup::Draw() {
  KOVA_TRY(PopupBase::Draw());
  TextScreen& screen = GetTextScreen();
  const int n = listed();
  const int window = std::max(height_ - 2, 1);
  scroll_bar_ = n > screen.rows() - 12;
  if (scroll_bar_) {
    FollowCurrent(window);
    const int column = left_ + width_ - 2;
    screen.PutString(column, top_ + 1, u"\u25B2", 0);
    screen.PutString(column, top_ + height_ - 2, u"\u25BC", 0);
    const int thumb_first = top_ + 2 + (height_ - 2) * first_ / n;
    const int thumb_last = top_ + 2 + (height_ - 2) * last_ / n;
    for (int row = top_ + 2; row <= top_ + height_ - 3; ++row) {
      screen.PutString(column, row, row >= thumb_first && row <= thumb_last ? u"\u2588" : u"\u2591", 0);
    }
  } else {
    first_ = 0;
    last_ = static_cast<uint16_t>(std::max(std::min(window, n) - 1, 0));
  }
  const int cells = width_ - (scroll_bar_ ? 5 : 4);
  const uint8_t disabled = static_cast<uint8_t>(background_ | kDisabledColour);
  for (int i = first_; i <= last_ && i < n; ++i) {
    const int row = top_ + 1 + (i - first_);
    const bool is_disabled = item_mode_ && items_[i].state == ListItemState::kDisabled;
    if (item_mode_ && items_[i].is_separator()) {
      if (!frame_) continue;
      const int dashes = width_ - (scroll_bar_ ? 3 : 2);
      std::u16string line = u"\u251C" + std::u16string(std::max(dashes, 0), u'\u2500');
      if (!scroll_bar_) line += u"\u2524";
      screen.PutString(left_, row, line, 0);
      continue;
    }
    uint8_t attr = is_disabled ? disabled : attribute();
    if (i == current_) attr = is_disabled ? disabled : kHighlightAttribute;
    const std::u16string& text = texts_[i];
    screen.PutString(left_ + 2, row, std::u16string(std::max(cells, 0), u' '), attr);
    screen.PutString(left_ + 2, row, text.substr(0, FitStringToWidth(text, cells)), attr);
  }
  screen.MarkDirty(std::max(top_ - 2, 0), std::min(top_ + height_ + 3, screen.rows() - 1));
  return Status::kSuccess;
}

bool ListPopup::Skipped(uint16_t index) const {
  return item_mode_ && (items_[index].is_separator() || items_[index].state == ListItemState::kDisabled);
}

void ListPopup::MoveUp() {
  const int n = listed();
  if (n == 0) return;
  if (current_ > 0) {
    --current_;
    if (Skipped(current_)) {
      ActionReader made_up;
      made_up.SetKey(KeyRecord{.scan_code = kMadeUpUp});
      (void)OnAction(made_up);
    }
    return;
  }
  if (!item_mode_) {
    current_ = static_cast<uint16_t>(n - 1);
    return;
  }
  for (int i = n - 1; i >= 0; --i) {
    if (items_[i].state == ListItemState::kNormal && !items_[i].is_separator()) {
      current_ = static_cast<uint16_t>(i);
      return;
    }
  }
}

void ListPopup::MoveDown() {
  const int n = listed();
  if (n == 0) return;
  if (current_ + 1 < n) {
    ++current_;
    if (Skipped(current_)) {
      ActionReader made_up;
      made_up.SetKey(KeyRecord{.scan_code = kMadeUpDown});
      (void)OnAction(made_up);
    }
    return;
  }
  if (!item_mode_) {
    current_ = 0;
    return;
  }
  for (int i = 0; i < n; ++i) {
    if (items_[i].state == ListItemState::kNormal && !items_[i].is_separator()) {
      current_ = static_cast<uint16_t>(i);
      return;
    }
  }
}

void ListPopup::Choose(uint16_t index) {
  chosen_.kind = NoticeKind::kListIndex;
  chosen_.index = index;
  Notify(&chosen_);
}

Status ListPopup::OnAction(ActionReader& action) {
  if (action.kind() != ActionKind::kKey) return Status::kUnsupported;
  const KeyRecord key = action.key();
  switch (KeyToAction(key)) {
    case EngineAction::kUp:
      MoveUp();
      return Status::kSuccess;
    case EngineAction::kDown:
      MoveDown();
      return Status::kSuccess;
    case EngineAction::kPageUp:
      if (!item_mode_) current_ = static_cast<uint16_t>(std::max(current_ - (height_ - 3), 0));
      return Status::kSuccess;
    case EngineAction::kPageDown:
      if (!item_mode_ && count_ > 0) current_ = static_cast<uint16_t>(std::min(current_ + height_ - 3, count_ - 1));
      return Status::kSuccess;
    case EngineAction::kEnter:
      Choose(current_);
      return Status::kSuccess;
    case EngineAction::kEscape:
      Notify(nullptr);
      return Status::kSuccess;
    default:
      break;
  }
  if (!item_mode_) return Status::kSuccess;
  const auto matches = [&](const ListItem& item) {
    return item.state != ListItemState::kDisabled && item.state != ListItemState::kHidden && item.has_hot_key() &&
           item.scan_code == key.scan_code && item.character == key.character &&
           MatchShiftState(item.shift_state, key.shift_state);
  };
  for (int pass = 0; pass < 2; ++pass) {
    for (size_t i = pass == 0 ? current_ : 0; i < items_.size(); ++i) {
      if (!matches(items_[i])) continue;
      if (items_[i].state == ListItemState::kHotKey) {
        Choose(static_cast<uint16_t>(i));
      } else {
        current_ = static_cast<uint16_t>(i);
        Choose(current_);
      }
      return Status::kSuccess;
    }
  }
  return Status::kSuccess;
}

}  // namespace kova::engine
