#pragma once
// Questions with a list of options: the current option shown as "[%s]", plus and minus cycling it, enter choosing
// it in a list popup; for the boot and driver orders plus and minus move the entry instead. The ordered list shows
// every option in its stored order and moves the entries in its popup.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/text/engine_object.h"
#include "engine/text/list_popup.h"
#include "platform/efi/hii_package.h"

namespace kova::engine {

struct SelectionOption {
  uint16_t string_id = 0;
  uint64_t value = 0;
};

class SelectionControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override { return SetFocusWhenShown(focus); }
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  uint16_t current_index() const { return current_; }
  const std::vector<SelectionOption>& options() const { return options_; }
  ListPopup* popup() const { return popup_.get(); }

  // The current option from the stored value; a value that matches no option is repaired in the cache.
  void SyncSelection();

 protected:
  void ReadOptions();
  std::u16string OptionText(size_t index) const;
  // Reports the current option's value; false when the control went away under the driver's callback.
  bool CommitSelection();
  Status SelectionKey(ActionReader& action);
  Status MoveOrderEntry(bool up);
  Status DrawPromptPart(uint8_t foreground);
  bool is_order_variable() const;

  uint16_t prompt_id_ = 0;
  uint8_t focused_prompt_ = 0;
  uint8_t normal_prompt_ = 0;
  uint8_t highlight_foreground_ = 0;
  uint8_t highlight_background_ = 0;
  uint8_t value_foreground_ = 0;
  std::unique_ptr<ListPopup> popup_;
  bool popup_finished_ = false;
  bool popup_chose_ = false;
  efi::HiiHandle strings_ = nullptr;
  uint16_t current_ = 0;
  bool interactive_ = false;
  // The question names a default: a stored value that matches no option takes it.
  bool has_default_ = false;
  uint16_t question_id_ = 0;
  std::vector<SelectionOption> options_;
  uint8_t refresh_countdown_ = 0;
};

class OrderedListControl : public SelectionControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  // The options in the stored order.
  void ArrangeInStoredOrder();
  // Moves the current entry one place up or down; EFI_NOT_FOUND at either end.
  Status MoveEntry(bool up);

 private:
  void CommitOrder();
  uint16_t element_size() const;
  uint16_t maximum_entries() const;
  // The popup of the question's options in the present order; false when it cannot be opened.
  bool OpenPopup();

  bool dragging_ = false;
};

}  // namespace kova::engine
