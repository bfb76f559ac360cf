// The POST front end's choice menu: the caller's items in a list popup, with hot keys and item callbacks.
#include <vector>

#include "common/engine_action.h"
#include "common/shift_state.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"
#include "engine/text/action_reader.h"
#include "engine/text/list_popup.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::post {
namespace {

using engine::ListItem;
using engine::ListItemState;

constexpr uint8_t kSetupRunning = 5;
constexpr uint16_t kMadeUpDown = 2;

bool Unlisted(const PostMenuItem& item) {
  return item.state == PostMenuItemState::kHotKey || item.state == PostMenuItemState::kHidden ||
         item.string_id == kMenuUnlisted;
}

// The popup's items: the listed ones in order, then those that keep only their hot keys.
struct MenuLayout {
  engine::ListItems list;
  std::vector<uint16_t> origin;  // the caller's index of each popup item
};

MenuLayout LayOut(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, const PostMenuItem* items,
                  uint16_t count) {
  MenuLayout layout;
  layout.list.handle = handle != nullptr ? handle : engine::kOwnPackageList;
  layout.list.title_id = title_id;
  layout.list.help_id = help_id;
  const auto add = [&](const PostMenuItem& item, uint16_t index, ListItemState state) {
    layout.list.items.push_back(ListItem{item.string_id, item.scan_code, item.character, item.shift_state, state});
    layout.origin.push_back(index);
  };
  for (uint16_t i = 0; i < count; ++i) {
    if (!Unlisted(items[i])) add(items[i], i, static_cast<ListItemState>(items[i].state));
  }
  for (uint16_t i = 0; i < count; ++i) {
    if (!Unlisted(items[i])) continue;
    const ListItemState state =
        items[i].state == PostMenuItemState::kHidden ? ListItemState::kHidden : ListItemState::kHotKey;
    add(items[i], i, state);
    ++layout.list.hidden;
  }
  return layout;
}

bool SameItem(const PostMenuItem& a, const PostMenuItem& b) {
  return a.string_id == b.string_id && a.state == b.state && a.callback == b.callback && a.scan_code == b.scan_code &&
         a.character == b.character && a.shift_state == b.shift_state;
}

class PostMenu {
 public:
  PostMenu(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, PostMenuItem* items, uint16_t count)
      : handle_(handle),
        title_id_(title_id),
        help_id_(help_id),
        items_(items),
        count_(count),
        snapshot_(items, items + count) {}

  Status Run(uint16_t* chosen) {
    MenuLayout layout = LayOut(handle_, title_id_, help_id_, items_, count_);
    origin_ = std::move(layout.origin);
    KOVA_TRY(popup_.SetItems(layout.list));
    const auto start = StartIndex(*chosen);
    if (!start) return Status::kUnsupported;
    popup_.set_current(*start);
    (void)popup_.SetHandler([this](engine::EngineObject&, engine::ControlNotice* notice) { OnChosen(notice); },
                            nullptr);
    // The menu's own reader: an item's callback may show a box that makes and removes a shared one.
    const auto reader = engine::ActionReader::Create();
    engine::TextScreen& screen = engine::GetTextScreen();
    (void)popup_.Draw();
    screen.Flush();
    while (!closed_) {
      reader->Clear();
      (void)popup_.Draw();
      screen.Flush();
      if (IsError(reader->Read())) continue;
      chosen_ = Origin(popup_.current());
      (void)popup_.OnAction(*reader);
      if (closed_) break;
      CheckKeys(*reader);
    }
    *chosen = chosen_;
    return result_;
  }

 private:
  efi::HiiHandle layout_handle() const { return handle_ != nullptr ? handle_ : engine::kOwnPackageList; }
  uint16_t Origin(uint16_t index) const { return index < origin_.size() ? origin_[index] : 0; }

  // The caller's initial item, or the first normal one when that cannot be chosen.
  std::optional<uint16_t> StartIndex(uint16_t caller_index) const {
    const auto& items = popup_.items();
    for (size_t i = 0; i < items.size(); ++i) {
      if (origin_[i] == caller_index && i < popup_.listed() && items[i].state == ListItemState::kNormal &&
          !items[i].is_separator()) {
        return static_cast<uint16_t>(i);
      }
    }
    for (uint16_t i = 0; i < popup_.listed(); ++i) {
      if (items[i].state == ListItemState::kNormal && !items[i].is_separator()) return i;
    }
    if (popup_.listed() == 0) return std::nullopt;
    return uint16_t{0};
  }

  void CheckKeys(engine::ActionReader& action) {
    EngineAction code = EngineAction::kNone;
    if (action.kind() == engine::ActionKind::kClick) {
      code = engine::ClickToAction(&action.click());
      const engine::ClickRecord& click = action.click();
      const bool outside = static_cast<int>(click.column) < popup_.left() ||
                           static_cast<int>(click.column) >= popup_.left() + popup_.width() ||
                           static_cast<int>(click.row) < popup_.top() ||
                           static_cast<int>(click.row) >= popup_.top() + popup_.height();
      if (engine::PostStatus == kSetupRunning && outside &&
          (code == EngineAction::kEscape || code == EngineAction::kClick1)) {
        code = EngineAction::kEscape;
      }
    } else if (action.kind() == engine::ActionKind::kKey) {
      const engine::KeyRecord& key = action.key();
      for (uint16_t i = 0; i < count_; ++i) {
        const PostMenuItem& item = items_[i];
        if (item.state == PostMenuItemState::kHidden && item.scan_code == key.scan_code &&
            item.character == key.character && MatchShiftState(item.shift_state, key.shift_state) &&
            (item.scan_code != 0 || item.character != 0 || item.shift_state != 0)) {
          Close(Status::kAborted);
          return;
        }
      }
      code = engine::KeyToAction(key);
    }
    if (code == EngineAction::kEnter) {
      // A callback may have changed the help text under its id.
      if (help_id_ != 0) {
        auto help = engine::FetchHiiString(layout_handle(), help_id_);
        if (help && !help->empty()) popup_.SetBelowText(std::move(*help));
      }
      Refresh();
    } else if (code == EngineAction::kEscape) {
      Close(Status::kAborted);
    }
  }

  void OnChosen(engine::ControlNotice* notice) {
    if (notice == nullptr || notice->kind != engine::NoticeKind::kListIndex) return;
    uint16_t index = Origin(notice->index);
    const PostMenuItem& item = items_[index];
    if (item.callback != nullptr) {
      (void)item.callback(item.context, &popup_, &index, index);
      Refresh();
      return;
    }
    chosen_ = index;
    Refresh();
    Close(Status::kSuccess);
  }

  void Close(Status result) {
    closed_ = true;
    result_ = result;
  }

  // The caller's callbacks may change the items; the popup follows.
  void Refresh() {
    bool same = true;
    for (uint16_t i = 0; i < count_ && same; ++i) same = SameItem(items_[i], snapshot_[i]);
    if (same) return;
    snapshot_.assign(items_, items_ + count_);
    const uint16_t current = popup_.current();
    popup_.RestoreScreen();
    MenuLayout layout = LayOut(handle_, title_id_, help_id_, items_, count_);
    origin_ = std::move(layout.origin);
    if (IsError(popup_.SetItems(layout.list))) return;
    popup_.set_current(popup_.listed() == 0 ? 0 : std::min<uint16_t>(current, popup_.listed() - 1));
    const PostMenuItem& item = items_[Origin(popup_.current())];
    if (item.state == PostMenuItemState::kDisabled) {
      engine::ActionReader made_up;
      made_up.SetKey(engine::KeyRecord{.scan_code = kMadeUpDown});
      (void)popup_.OnAction(made_up);
    } else if ((item.state == PostMenuItemState::kHotKey || item.state == PostMenuItemState::kHidden) &&
               item.callback == nullptr) {
      Close(Status::kSuccess);
    }
  }

  efi::HiiHandle handle_;
  uint16_t title_id_;
  uint16_t help_id_;
  PostMenuItem* items_;
  uint16_t count_;
  std::vector<PostMenuItem> snapshot_;
  std::vector<uint16_t> origin_;
  engine::ListPopup popup_;
  bool closed_ = false;
  Status result_ = Status::kSuccess;
  uint16_t chosen_ = 0;
};

}  // namespace

Status RunPostMenu(efi::HiiHandle handle, uint16_t title_id, uint16_t help_id, PostMenuItem* items, uint16_t count,
                   uint16_t* chosen) {
  if (items == nullptr || chosen == nullptr || count == 0) return Status::kInvalidParameter;
  Status status;
  {
    PostMenu menu(handle, title_id, help_id, items, count);
    status = menu.Run(chosen);
  }
  engine::TextScreen& screen = engine::GetTextScreen();
  screen.MarkAllDirty();
  screen.Flush();
  return status;
}

}  // namespace kova::post
