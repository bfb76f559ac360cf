#pragma once
// A scrolling selection list: the options of a question, or a caller's items with hot keys, separators and
// disabled rows.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/text/popup_base.h"
#include "platform/efi/hii_package.h"
#include "platform/pool.h"

namespace kova::engine {

enum class ListItemState : uint8_t { kNormal = 0, kDisabled = 1, kHotKey = 2, kHidden = 3 };

// One item of an item list; string id 0 is a separator.
struct ListItem {
  uint16_t string_id = 0;
  uint16_t scan_code = 0;
  char16_t character = 0;
  uint32_t shift_state = 0;
  ListItemState state = ListItemState::kNormal;

  bool has_hot_key() const { return scan_code != 0 || character != 0 || shift_state != 0; }
  bool is_separator() const { return string_id == 0; }
};

struct ListItems {
  efi::HiiHandle handle = nullptr;
  uint16_t title_id = 0;
  uint16_t help_id = 0;  // 0 for none
  std::vector<ListItem> items;
  uint16_t hidden = 0;  // the last items, which keep their hot keys but are not listed
};

class ListPopup : public PopupBase {
 public:
  ~ListPopup() override;

  // Question mode: the question's options, its prompt as title.
  Status Init(const ControlRecord& record) override;
  // Question mode: the question's options listed in this order of their string ids; the size stays.
  void SetOptionOrder(std::span<const uint16_t> string_ids);
  // Item mode.
  Status SetItems(const ListItems& list);
  Status Draw() override;
  Status OnAction(ActionReader& action) override;

  uint16_t current() const { return current_; }
  void set_current(uint16_t index) { current_ = index; }
  uint16_t first_visible() const { return first_; }
  uint16_t last_visible() const { return last_; }
  bool scroll_bar() const { return scroll_bar_; }
  bool item_mode() const { return item_mode_; }
  const std::vector<ListItem>& items() const { return items_; }
  // Items that are listed.
  uint16_t listed() const { return static_cast<uint16_t>(count_ - hidden_); }
  // Puts the screen back as it was under the popup (before a rebuild).
  void RestoreScreen();

 private:
  void Layout();
  void MoveUp();
  void MoveDown();
  bool Skipped(uint16_t index) const;
  void Choose(uint16_t index);
  void FollowCurrent(int window);

  std::optional<PoolBuffer> saved_screen_;
  efi::HiiHandle handle_ = nullptr;
  uint16_t current_ = 0;
  uint16_t first_ = 0;
  uint16_t last_ = 0;
  std::vector<uint16_t> option_ids_;
  std::vector<ListItem> items_;
  std::vector<std::u16string> texts_;
  bool item_mode_ = false;
  bool scroll_bar_ = false;
  uint16_t count_ = 0;
  uint16_t hidden_ = 0;
  ControlNotice chosen_{.kind = NoticeKind::kListIndex};
};

}  // namespace kova::engine
