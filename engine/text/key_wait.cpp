#include "engine/text/key_wait.h"

#include <optional>

#include "platform/efi/key_code_input.h"
#include "platform/efi/simple_text_input.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/tpl.h"

namespace kova::engine {
namespace {

// One of the three inputs, read as a key record.
class KeySource {
 public:
  static std::optional<KeySource> Open() {
    const efi::SystemTable* table = GetSystemTable();
    if (table == nullptr) return std::nullopt;
    KeySource source;
    if (table->console_in_handle != nullptr) {
      source.codes_ = HandleProtocol<efi::KeyCodeInputProtocol>(table->console_in_handle);
      if (source.codes_ == nullptr)
        source.extended_ = HandleProtocol<efi::SimpleTextInputExProtocol>(table->console_in_handle);
    }
    if (source.codes_ == nullptr && source.extended_ == nullptr) source.simple_ = table->con_in;
    if (source.wait_event() == nullptr) return std::nullopt;
    return source;
  }

  efi::Event wait_event() const {
    if (codes_ != nullptr) return codes_->wait_for_key;
    if (extended_ != nullptr) return extended_->wait_for_key_ex;
    return simple_ != nullptr ? simple_->wait_for_key : nullptr;
  }

  Status Read(KeyRecord& key) const {
    key = KeyRecord{};
    if (codes_ != nullptr) {
      efi::KeyCodeRecord record{};
      const Status status = codes_->read_key(codes_, &record);
      if (IsOk(status)) {
        key.scan_code = record.key.scan_code;
        key.character = record.key.unicode_char;
        key.shift_state = record.shift_state;
        key.toggle_state = record.toggle_state;
        key.key_code = static_cast<uint32_t>(record.position);
      }
      return status;
    }
    if (extended_ != nullptr) {
      efi::KeyData data{};
      const Status status = extended_->read_key_stroke_ex(extended_, &data);
      if (IsOk(status)) {
        key.scan_code = data.key.scan_code;
        key.character = data.key.unicode_char;
        key.shift_state = data.key_state.key_shift_state;
        key.toggle_state = data.key_state.key_toggle_state;
      }
      return status;
    }
    efi::InputKey plain{};
    const Status status = simple_->read_key_stroke(simple_, &plain);
    key.scan_code = plain.scan_code;
    key.character = plain.unicode_char;
    return status;
  }

 private:
  efi::KeyCodeInputProtocol* codes_ = nullptr;
  efi::SimpleTextInputExProtocol* extended_ = nullptr;
  efi::SimpleTextInputProtocol* simple_ = nullptr;
};

bool IsPartialWithoutKey(const KeyRecord& key) {
  return (key.toggle_state & kTogglePartialKey) != 0 && key.scan_code == 0 && key.character == 0;
}

// Waits for the key event or the end of the wait; above TPL_APPLICATION, where no wait is allowed, it polls.
bool KeyArrives(const KeySource& source) {
  if (CurrentTpl() > efi::kTplApplication) {
    for (uint64_t waited = 0; waited < kKeyWaitMilliseconds; ++waited) {
      if (IsOk(GetBootServices()->check_event(source.wait_event()))) return true;
      GetBootServices()->stall(1000);
    }
    return IsOk(GetBootServices()->check_event(source.wait_event()));
  }
  auto timer = TimerEvent::Create();
  if (!timer || IsError(timer->SetRelativeMilliseconds(kKeyWaitMilliseconds))) return false;
  efi::Event events[] = {source.wait_event(), timer->get()};
  uint64_t index = 0;
  if (IsError(GetBootServices()->wait_for_event(2, events, &index))) return false;
  return index == 0;
}

}  // namespace

Status ReadKeyStrokeTimed(KeyRecord& key) {
  const auto source = KeySource::Open();
  if (!source) return Status::kNotFound;
  if (!KeyArrives(*source)) return Status::kNotReady;
  const Status status = source->Read(key);
  if (IsOk(status) && IsPartialWithoutKey(key)) return Status::kNotReady;
  // Keys typed ahead are dropped, up to a partial-key record, which ends a burst.
  KeyRecord ahead{};
  while (IsOk(source->Read(ahead)) && (ahead.toggle_state & kTogglePartialKey) == 0) {
  }
  return status;
}

}  // namespace kova::engine
