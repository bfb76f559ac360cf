#pragma once
// The engine's text-mode objects: every object draws into the text screen and takes one action (a key, a click or a
// tick) at a time; a control is an object bound to one question, placed in cells and coloured with text attributes.
// An object reports to its owner through a handler, passing a notice that says what happened.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/result.h"
#include "common/status.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

class ActionReader;
class EngineObject;

// What an object reports.
enum class NoticeKind : uint32_t {
  kGoToPage = 1,
  kValueChanged = 2,
  kButtonChosen = 3,
  kPasswordChanged = 7,
  kMenuEntryChosen = 8,
  kListIndex = 9,  // a list popup's chosen row
};

// The record that an owner hands to its objects and that they fill before they call the handler. A null notice
// in the call means "cancelled".
struct ControlNotice {
  NoticeKind kind = NoticeKind::kValueChanged;
  uint16_t page_index = 0;  // kGoToPage, kMenuEntryChosen
  // kValueChanged, kPasswordChanged: where the new bytes go and the bytes themselves (for a text, its characters).
  uint32_t variable_index = 0;
  uint32_t offset = 0;
  uint32_t width = 0;
  ByteView value;
  std::u16string_view text;
  uint8_t button = 0;  // kButtonChosen
  uint16_t index = 0;  // kListIndex
};

using NotifyHandler = std::function<void(EngineObject& sender, ControlNotice* notice)>;

class EngineObject {
 public:
  EngineObject() = default;
  EngineObject(const EngineObject&) = delete;
  EngineObject& operator=(const EngineObject&) = delete;
  virtual ~EngineObject() = default;

  // Draws into the text screen; an object that draws nothing succeeds.
  virtual Status Draw() { return Status::kSuccess; }
  // Takes the action and clears it, or answers EFI_UNSUPPORTED and leaves it to others.
  virtual Status OnAction(ActionReader& action);

  // The handler that the object calls when it has something to report, and the notice it fills (may be null).
  virtual Status SetHandler(NotifyHandler handler, ControlNotice* cookie);

 protected:
  bool has_handler() const { return static_cast<bool>(handler_); }
  ControlNotice* cookie() const { return cookie_; }
  // Calls the handler, when there is one, with the notice given.
  void Notify(ControlNotice* notice);

 private:
  NotifyHandler handler_;
  ControlNotice* cookie_ = nullptr;
};

// The part of a frame that a control measures itself against.
struct FrameGeometry {
  uint16_t left = 0;
  uint16_t top = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  uint32_t kind = 0;
};

inline constexpr uint32_t kHelpFrameKind = 2;

// The base of every control and popup.
class EngineControl : public EngineObject {
 public:
  // Binds the control to a question; EFI_UNSUPPORTED for a record without an opcode or without data.
  virtual Status Init(const ControlRecord& record);
  // Gives or takes the input focus; the base takes none.
  virtual Status SetFocus(bool focus);
  virtual Status SetPosition(uint16_t column, uint16_t row);
  virtual Status SetSize(uint16_t width, uint16_t height);
  // A zero attribute keeps the current one.
  virtual Status SetColors(uint8_t foreground, uint8_t background);
  // The rows that the control needs at the frame's width.
  virtual Result<uint16_t> GetHeight(const FrameGeometry* frame);

  const ControlRecord& header() const { return header_; }
  uint16_t column() const { return column_; }
  uint16_t row() const { return row_; }
  uint16_t width() const { return width_; }
  uint16_t height() const { return height_; }
  uint8_t foreground() const { return foreground_; }
  uint8_t background() const { return background_; }
  uint8_t attribute() const { return static_cast<uint8_t>(foreground_ | background_); }
  bool focused() const { return focus_; }
  bool editing() const { return edit_state_; }
  // The values under the control changed behind it (a discard, loaded defaults): an edit in progress ends.
  void EndEdit() { edit_state_ = false; }
  uint32_t frame_kind() const { return frame_kind_; }
  void set_frame_kind(uint32_t kind) { frame_kind_ = kind; }

 protected:
  // The focus rule of the concrete controls: a control that is not shown normally refuses the focus; releasing it
  // always succeeds.
  Status SetFocusWhenShown(bool focus);
  // Tells the owner, when it gave a handler and a notice, that the question now holds `bytes` at its place.
  // `keep_old_value` first keeps the value it had, which the driver's callback is told about.
  void ReportValue(ByteView bytes, bool keep_old_value);
  // Without a question of its own (a popup made up by its caller).
  void set_header(const ControlRecord& record) { header_ = record; }

  ControlRecord header_;
  uint16_t column_ = 0;
  uint16_t row_ = 0;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  uint8_t foreground_ = 0;
  uint8_t background_ = 0;
  bool focus_ = false;
  bool edit_state_ = false;
  uint32_t frame_kind_ = 0;
};

}  // namespace kova::engine
