#include "tests/firmware/keyboard.h"

#include "tests/firmware/events.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

Keyboard& K() { return TestFirmware::Current().keyboard(); }

Status EFIAPI ResetThunk(efi::SimpleTextInputProtocol*, bool) { return K().Reset(); }
Status EFIAPI ReadKeyThunk(efi::SimpleTextInputProtocol*, efi::InputKey* key) { return K().ReadKey(key); }
Status EFIAPI ResetExThunk(efi::SimpleTextInputExProtocol*, bool) { return K().Reset(); }
Status EFIAPI ReadKeyExThunk(efi::SimpleTextInputExProtocol*, efi::KeyData* key) { return K().ReadKeyEx(key); }
Status EFIAPI SetStateThunk(efi::SimpleTextInputExProtocol*, uint8_t* toggle) { return K().SetState(toggle); }
Status EFIAPI RegisterKeyNotifyThunk(efi::SimpleTextInputExProtocol*, efi::KeyData* key,
                                     efi::KeyNotifyFunction function, void** handle) {
  return K().RegisterKeyNotify(key, function, handle);
}
Status EFIAPI UnregisterKeyNotifyThunk(efi::SimpleTextInputExProtocol*, void* handle) {
  return K().UnregisterKeyNotify(handle);
}
void EFIAPI WaitNotify(efi::Event event, void*) { K().CheckWait(event); }

bool Matches(const efi::KeyData& registered, const efi::KeyData& pressed) {
  if (registered.key.scan_code != pressed.key.scan_code || registered.key.unicode_char != pressed.key.unicode_char) {
    return false;
  }
  const uint32_t shift = registered.key_state.key_shift_state;
  if ((shift & efi::kShiftStateValid) != 0 && shift != pressed.key_state.key_shift_state) return false;
  const uint8_t toggle = registered.key_state.key_toggle_state;
  return (toggle & efi::kToggleStateValid) == 0 || toggle == pressed.key_state.key_toggle_state;
}

}  // namespace

Keyboard::Keyboard(Events& events) : events_(events) {
  simple_.reset = ResetThunk;
  simple_.read_key_stroke = ReadKeyThunk;
  events_.CreateEvent(efi::kEvtNotifyWait, efi::kTplNotify, WaitNotify, nullptr, nullptr, &simple_.wait_for_key);
  extended_.reset = ResetExThunk;
  extended_.read_key_stroke_ex = ReadKeyExThunk;
  events_.CreateEvent(efi::kEvtNotifyWait, efi::kTplNotify, WaitNotify, nullptr, nullptr, &extended_.wait_for_key_ex);
  extended_.set_state = SetStateThunk;
  extended_.register_key_notify = RegisterKeyNotifyThunk;
  extended_.unregister_key_notify = UnregisterKeyNotifyThunk;
}

Keyboard::~Keyboard() {
  events_.CloseEvent(simple_.wait_for_key);
  events_.CloseEvent(extended_.wait_for_key_ex);
}

void Keyboard::Press(uint16_t scan, char16_t c, uint32_t shift, uint8_t toggle) {
  efi::KeyData key{{scan, c}, {shift | efi::kShiftStateValid, static_cast<uint8_t>(toggle_ | toggle)}};
  queue_.push_back(key);
  // Key notifications run as the key arrives, before anyone reads it.
  const std::list<Notify> current = notifies_;
  for (const auto& notify : current) {
    if (Matches(notify.key, key)) notify.function(&key);
  }
}

void Keyboard::Type(std::u16string_view text) {
  for (const char16_t c : text) PressChar(c);
}

void Keyboard::CheckWait(efi::Event event) {
  if (!queue_.empty()) events_.SignalEvent(event);
}

Status Keyboard::Reset() {
  queue_.clear();
  return Status::kSuccess;
}

Status Keyboard::ReadKey(efi::InputKey* key) {
  if (key == nullptr) return Status::kInvalidParameter;
  // The plain protocol skips presses of modifier keys alone, which carry neither a scan code nor a character.
  while (!queue_.empty() && queue_.front().key.scan_code == 0 && queue_.front().key.unicode_char == 0) {
    queue_.pop_front();
  }
  if (queue_.empty()) return Status::kNotReady;
  *key = queue_.front().key;
  // The plain protocol has no shift state, so a letter with Ctrl comes as its control character.
  const uint32_t shift = queue_.front().key_state.key_shift_state;
  if ((shift & (efi::kLeftControlPressed | efi::kRightControlPressed)) != 0) {
    if (key->unicode_char >= u'a' && key->unicode_char <= u'z') key->unicode_char = key->unicode_char - u'a' + 1;
    if (key->unicode_char >= u'A' && key->unicode_char <= u'Z') key->unicode_char = key->unicode_char - u'A' + 1;
  }
  queue_.pop_front();
  return Status::kSuccess;
}

Status Keyboard::ReadKeyEx(efi::KeyData* key) {
  if (key == nullptr) return Status::kInvalidParameter;
  // A modifier pressed alone is reported only to those who asked for partial keys.
  if ((toggle_ & efi::kKeyStateExposed) == 0) {
    while (!queue_.empty() && queue_.front().key.scan_code == 0 && queue_.front().key.unicode_char == 0) {
      queue_.pop_front();
    }
  }
  if (queue_.empty()) return Status::kNotReady;
  *key = queue_.front();
  queue_.pop_front();
  return Status::kSuccess;
}

Status Keyboard::SetState(const uint8_t* toggle) {
  if (toggle == nullptr) return Status::kInvalidParameter;
  if ((*toggle & efi::kToggleStateValid) == 0) return Status::kUnsupported;
  toggle_ = *toggle;
  return Status::kSuccess;
}

Status Keyboard::RegisterKeyNotify(const efi::KeyData* key, efi::KeyNotifyFunction function, void** handle) {
  if (key == nullptr || function == nullptr || handle == nullptr) return Status::kInvalidParameter;
  for (auto& notify : notifies_) {
    if (notify.function == function && Matches(notify.key, *key) && Matches(*key, notify.key)) {
      *handle = &notify;
      return Status::kSuccess;
    }
  }
  notifies_.push_back({*key, function});
  *handle = &notifies_.back();
  return Status::kSuccess;
}

Status Keyboard::UnregisterKeyNotify(void* handle) {
  const size_t before = notifies_.size();
  notifies_.remove_if([&](const Notify& notify) { return &notify == handle; });
  return notifies_.size() == before ? Status::kInvalidParameter : Status::kSuccess;
}

}  // namespace kova::test
