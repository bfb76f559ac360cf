#pragma once
// A popup with a message, and a row of buttons or a progress bar beneath it; with the modal functions that show one
// and return the chosen button.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/text/popup_base.h"
#include "engine/text/subtitle_control.h"
#include "platform/pool.h"

namespace kova::engine {

// The strings of a box: a title (0 for none) and a message of the engine's own package.
struct MessageDescriptor {
  uint16_t title_id = 0;
  uint16_t message_id = 0;
};

// The low nibble of a box type.
enum class BoxButtons : uint8_t {
  kNone = 0,
  kOk = 1,
  kOkCancel = 2,
  kYesNo = 3,
  kCallerButtons = 4,
  kProgress = 5,
};

inline constexpr uint8_t kNoButton = 0xFF;
inline constexpr size_t kMaxCallerButtons = 4;
inline constexpr int kMessageBoxMaxWidth = 45;

class MessageBox : public PopupBase {
 public:
  MessageBox();
  ~MessageBox() override;

  // Lays the box out for its strings. The style, footer and caller buttons are set before; the type after.
  Status Init(const MessageDescriptor& descriptor);
  Status Draw() override;
  Status OnAction(ActionReader& action) override;

  // The buttons in the low nibble, the message's alignment in the high one.
  Status SetType(uint8_t type);
  void SetStyle(uint32_t style) { style_ = style; }
  void SetFooter(std::optional<std::u16string> footer) { footer_ = std::move(footer); }
  void SetCallerButtons(std::vector<uint16_t> ids) { caller_buttons_ = std::move(ids); }
  void SetPercentage(uint64_t percentage) { percentage_ = percentage; }
  // Shows another message of the engine's package in the body.
  void SetMessage(uint16_t message_id);

  BoxButtons buttons() const { return static_cast<BoxButtons>(type_ & 0x0F); }
  uint8_t current_button() const { return current_; }
  SubtitleControl& body() { return body_; }

 private:
  void DrawButtons();
  void DrawProgress(int separator_row);
  uint8_t button_count() const;

  std::optional<PoolBuffer> saved_screen_;
  SubtitleControl body_;
  // The body's statement: a subtitle whose prompt is the message.
  std::array<uint8_t, 7> body_opcode_{};
  uint8_t type_ = 0;
  uint8_t current_ = 0;
  uint8_t first_label_width_ = 0;
  uint8_t second_label_width_ = 0;
  std::optional<std::u16string> footer_;
  uint32_t style_ = 0;
  std::vector<uint16_t> caller_buttons_;
  uint64_t percentage_ = 0;
};

// Runs the box until a button is chosen: 0 the first ("Ok", "Yes"), 1 the second or escape, for caller buttons
// their index. Reads from the shared reader, made for the run when there is none.
uint8_t RunMessageBox(MessageBox& box);

// Makes, runs and removes a box of the engine's strings; kNoButton when it could not be made.
uint8_t EngineMessageBox(const MessageDescriptor& descriptor, uint8_t type);

// The attribute of a box of a style.
uint8_t MessageBoxAttribute(uint32_t style);

}  // namespace kova::engine
