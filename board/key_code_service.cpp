#include "board/key_code_service.h"

#include <algorithm>
#include <cstddef>

#include "board/key_translation.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

Status EFIAPI Reset(efi::KeyCodeInputProtocol* self, bool extended_verification);
Status EFIAPI ReadKey(efi::KeyCodeInputProtocol* self, efi::KeyCodeRecord* record);

// The interface comes first, so that the service is found from the pointer that callers hand back.
struct KeyCodeService {
  efi::KeyCodeInputProtocol protocol{&Reset, &ReadKey, nullptr};
  efi::SimpleTextInputExProtocol* input = nullptr;
  uint8_t toggles = 0;  // of the key before, to tell which lock key a partial key was
  // Keys typed on the board's on-screen keypad, read before the keyboard's.
  efi::KeyData typed[16] = {};
  size_t typed_count = 0;
};
static_assert(offsetof(KeyCodeService, protocol) == 0);

KeyCodeService service;

KeyCodeService& Of(efi::KeyCodeInputProtocol* self) { return *reinterpret_cast<KeyCodeService*>(self); }

Status EFIAPI Reset(efi::KeyCodeInputProtocol* self, bool extended_verification) {
  if (self == nullptr) return Status::kInvalidParameter;
  efi::SimpleTextInputExProtocol* input = Of(self).input;
  return input->reset(input, extended_verification);
}

Status EFIAPI ReadKey(efi::KeyCodeInputProtocol* self, efi::KeyCodeRecord* record) {
  if (self == nullptr || record == nullptr) return Status::kInvalidParameter;
  KeyCodeService& me = Of(self);
  efi::KeyData key{};
  if (me.typed_count > 0) {
    key = me.typed[0];
    std::copy(me.typed + 1, me.typed + me.typed_count--, me.typed);
  } else {
    KOVA_TRY(me.input->read_key_stroke_ex(me.input, &key));
  }
  *record = TranslateKey(key, me.toggles);
  me.toggles = key.key_state.key_toggle_state;
  return Status::kSuccess;
}

}  // namespace

bool TypeKey(char16_t character) {
  if (service.typed_count == std::size(service.typed)) return false;
  efi::KeyData& key = service.typed[service.typed_count++];
  key = {};
  key.key.unicode_char = character;
  return true;
}

Status InstallKeyCodeService() {
  const efi::SystemTable* table = GetSystemTable();
  if (table == nullptr || table->console_in_handle == nullptr) return Status::kNotFound;
  service.input = HandleProtocol<efi::SimpleTextInputExProtocol>(table->console_in_handle);
  if (service.input == nullptr) return Status::kNotFound;
  service.protocol.wait_for_key = service.input->wait_for_key_ex;
  efi::Handle handle = table->console_in_handle;
  return InstallProtocol(&handle, &service.protocol);
}

}  // namespace kova::board
