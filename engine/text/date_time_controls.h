#pragma once
// The date and time questions on the text screen: a prompt and "[weekday MM/DD/YYYY]" or "[HH:MM:SS]" whose fields
// are chosen with tab and enter, stepped with plus and minus (wrapping) or typed in digits. Every change is written
// through the question's storage, which may be the real-time clock: the clock refuses impossible dates, and the date
// steps walk back to a day it takes.

#include <cstdint>
#include <optional>
#include <string>

#include "common/engine_action.h"
#include "engine/text/engine_object.h"
#include "platform/efi/base.h"

namespace kova::engine {

// 0 Sunday to 6 Saturday.
uint8_t GetDayOfWeek(const efi::Time& date);

// Once the setup forms are ready the graphical setup edits dates, times and numbers itself: from then on the text
// date and numeric controls no longer draw, the numeric control takes only ticks, and the date and time controls
// count a click as enter when it lies on their row, whatever its column. Returns true once installed.
bool InstallDateTimeHandlers();
bool DateTimeHandlersInstalled();
// Puts the text-mode behaviour back (for a text front end that runs after the graphical one, and for tests).
void RemoveDateTimeHandlers();

class DateTimeControl : public EngineControl {
 public:
  Status Init(const ControlRecord& record) override;
  Status OnAction(ActionReader& action) override;
  Status SetFocus(bool focus) override;
  Status SetHandler(NotifyHandler handler, ControlNotice* cookie) override;
  Result<uint16_t> GetHeight(const FrameGeometry* frame) override;

  uint8_t selected_field() const { return field_; }
  std::u16string_view edit_buffer() const { return buffer_; }

  // Stores the typed digits in the selected field.
  Status CommitField();
  Status IncrementField();
  Status DecrementField();

 protected:
  virtual bool is_date() const = 0;
  virtual size_t buffer_digits() const { return 2; }
  Status DrawPrompt(uint8_t foreground);
  // What both Draws start with: the value read again unless it is being edited, the prompt drawn, and the
  // attributes of the value and of the chosen field; nothing when the control is not shown.
  struct DrawColours {
    uint8_t attribute = 0;
    uint8_t selected = 0;
    bool grayed = false;
  };
  std::optional<DrawColours> BeginDraw();
  // Marks the control's rows for the next flush.
  Status FinishDraw(bool grayed);
  // Writes the value and tells an interactive question's driver.
  Status Store(const efi::Time& value);
  bool StoredInVariable() const;
  uint16_t FieldValue(const efi::Time& value) const;
  void SetFieldValue(efi::Time& value, uint16_t field_value) const;
  void ResetBounds() {
    lower_bound_ = 0;
    upper_bound_ = 0xFFFF;
  }

  efi::Time value_{};
  uint8_t field_ = 0;
  bool editing_ = false;
  uint8_t refresh_countdown_ = 0;
  uint8_t selected_foreground_ = 0;
  uint8_t selected_background_ = 0;
  uint16_t lower_bound_ = 0;
  uint16_t upper_bound_ = 0xFFFF;
  std::u16string buffer_;
};

class DateControl : public DateTimeControl {
 public:
  Status Draw() override;

 protected:
  bool is_date() const override { return true; }
  size_t buffer_digits() const override { return 4; }
};

class TimeControl : public DateTimeControl {
 public:
  Status Draw() override;

 protected:
  bool is_date() const override { return false; }
};

}  // namespace kova::engine
