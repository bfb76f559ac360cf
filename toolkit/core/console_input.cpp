#include "toolkit/core/console_input.h"

#include <optional>

#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::toolkit {

std::optional<KeyRecord> CKeyCodeInput::ReadKey() {
  efi::KeyCodeRecord record{};
  if (IsError(service_->read_key(service_, &record))) return std::nullopt;
  return KeyRecord{record.key.scan_code, record.key.unicode_char, record.shift_state, record.toggle_state};
}

std::optional<KeyRecord> CTextInputEx::ReadKey() {
  efi::KeyData data{};
  if (IsError(input_->read_key_stroke_ex(input_, &data))) return std::nullopt;
  return KeyRecord{data.key.scan_code, data.key.unicode_char, data.key_state.key_shift_state,
                   data.key_state.key_toggle_state};
}

CKeyInput* OpenConsoleKeyInput() {
  static std::optional<CKeyCodeInput> key_codes;
  static std::optional<CTextInputEx> text_input;
  const efi::SystemTable* table = GetSystemTable();
  if (table == nullptr || table->console_in_handle == nullptr) return nullptr;
  if (auto* service = HandleProtocol<efi::KeyCodeInputProtocol>(table->console_in_handle)) {
    return &key_codes.emplace(service);
  }
  if (auto* ex = HandleProtocol<efi::SimpleTextInputExProtocol>(table->console_in_handle)) {
    return &text_input.emplace(ex);
  }
  return nullptr;
}

}  // namespace kova::toolkit
