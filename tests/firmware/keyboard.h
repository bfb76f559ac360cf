#pragma once
// The console's keyboard: Simple Text Input and Input Ex over one queue that tests push keys into, with the shift
// and toggle state, key notifications and the wait events. Keys arrive as the firmware reports them: Shift+a is
// 'A' with no shift bit, and a key pressed with Ctrl or Alt keeps its plain character and carries the state.

#include <cstdint>
#include <deque>
#include <list>
#include <string_view>

#include "platform/efi/simple_text_input.h"

namespace kova::test {

class Events;

class Keyboard {
 public:
  explicit Keyboard(Events& events);
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  ~Keyboard();

  efi::SimpleTextInputProtocol* simple() { return &simple_; }
  efi::SimpleTextInputExProtocol* extended() { return &extended_; }

  // Queues a key press; shift and toggle states are given without their valid bits, which are added.
  void Press(uint16_t scan, char16_t c = 0, uint32_t shift = 0, uint8_t toggle = 0);
  void PressChar(char16_t c) { Press(0, c); }
  void PressScan(uint16_t scan) { Press(scan, 0); }
  void Type(std::u16string_view text);
  size_t pending() const { return queue_.size(); }
  uint8_t toggle_state() const { return toggle_; }

  // The protocols' operations.
  Status Reset();
  Status ReadKey(efi::InputKey* key);
  Status ReadKeyEx(efi::KeyData* key);
  Status SetState(const uint8_t* toggle);
  Status RegisterKeyNotify(const efi::KeyData* key, efi::KeyNotifyFunction function, void** handle);
  Status UnregisterKeyNotify(void* handle);
  void CheckWait(efi::Event event);

 private:
  struct Notify {
    efi::KeyData key;
    efi::KeyNotifyFunction function;
  };

  Events& events_;
  efi::SimpleTextInputProtocol simple_{};
  efi::SimpleTextInputExProtocol extended_{};
  std::deque<efi::KeyData> queue_;
  std::list<Notify> notifies_;
  uint8_t toggle_ = efi::kToggleStateValid;
};

}  // namespace kova::test
