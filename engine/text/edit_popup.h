#pragma once
// A text-entry popup, plain or masked, over the screen that it saves while it is open. Escape puts back the text
// that was there before the first change; the entry is wiped when the popup goes.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/text/popup_base.h"
#include "platform/pool.h"

namespace kova::engine {

enum class EditMode : uint8_t { kPlain = 0, kMasked = 1 };

class EditPopup : public PopupBase {
 public:
  ~EditPopup() override;

  // Lays the popup out for its question: the prompt as title, room for the question's maximum length.
  Status Init(const ControlRecord& record) override;
  Status Draw() override;
  Status OnAction(ActionReader& action) override;
  Status SetSize(uint16_t width, uint16_t height) override;

  void SetMode(EditMode mode);
  // The text to start with; kept by Init.
  void SetText(std::u16string_view text);

  std::u16string_view entry() const { return std::u16string_view(entry_.data(), length_); }
  uint16_t maximum_length() const { return maximum_; }
  bool masked() const { return mode_ == EditMode::kMasked; }
  bool modified() const { return edit_state_; }
  // Where the console's cursor belongs: after the last character.
  int cursor_column() const { return cursor_column_; }
  int cursor_row() const { return cursor_row_; }

  // The earlier text that escape puts back.
  std::u16string_view saved_text() const { return std::u16string_view(earlier_.data(), earlier_length_); }
  // Overwrites the entry and its saved copy, whole; the popup does it when it goes.
  void WipeEntries();
  // The two buffers whole, for a check that nothing is left in them.
  std::span<const char16_t> entry_buffer() const { return entry_; }
  std::span<const char16_t> saved_buffer() const { return earlier_; }

  // Draws the popup its own way (the input form draws its fields so); null for the popup's own drawing.
  void SetDrawOverride(std::function<Status(EditPopup&)> draw) { draw_override_ = std::move(draw); }
  // The popup's own drawing, for an override that wants it.
  Status DrawOwn();

 private:
  void Resize(uint16_t maximum);
  void SaveEarlierText();
  void Reject();
  void FillNotice(ControlNotice& notice) const;

  std::optional<PoolBuffer> saved_screen_;
  EditMode mode_ = EditMode::kPlain;
  uint16_t drawn_lines_ = 0;
  std::u16string blank_line_;
  uint16_t maximum_ = 0;
  std::vector<char16_t> entry_;
  size_t length_ = 0;
  std::vector<char16_t> earlier_;
  size_t earlier_length_ = 0;
  char16_t mask_ = 0;
  int cursor_column_ = 0;
  int cursor_row_ = 0;
  std::function<Status(EditPopup&)> draw_override_;
};

}  // namespace kova::engine
