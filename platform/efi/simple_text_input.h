#pragma once
// Keyboard input: the plain protocol (a scan code or a character) and the extended one, which adds the shift and
// toggle state and key notifications.

#include "platform/efi/base.h"

namespace kova::efi {

struct InputKey {
  uint16_t scan_code;
  Char16 unicode_char;
};
static_assert(sizeof(InputKey) == 4);

// Scan codes of keys that have no character.
namespace scan {
inline constexpr uint16_t kNull = 0x00;
inline constexpr uint16_t kUp = 0x01;
inline constexpr uint16_t kDown = 0x02;
inline constexpr uint16_t kRight = 0x03;
inline constexpr uint16_t kLeft = 0x04;
inline constexpr uint16_t kHome = 0x05;
inline constexpr uint16_t kEnd = 0x06;
inline constexpr uint16_t kInsert = 0x07;
inline constexpr uint16_t kDelete = 0x08;
inline constexpr uint16_t kPageUp = 0x09;
inline constexpr uint16_t kPageDown = 0x0A;
inline constexpr uint16_t kF1 = 0x0B;
inline constexpr uint16_t kF2 = 0x0C;
inline constexpr uint16_t kF3 = 0x0D;
inline constexpr uint16_t kF4 = 0x0E;
inline constexpr uint16_t kF5 = 0x0F;
inline constexpr uint16_t kF6 = 0x10;
inline constexpr uint16_t kF7 = 0x11;
inline constexpr uint16_t kF8 = 0x12;
inline constexpr uint16_t kF9 = 0x13;
inline constexpr uint16_t kF10 = 0x14;
inline constexpr uint16_t kF11 = 0x15;
inline constexpr uint16_t kF12 = 0x16;
inline constexpr uint16_t kEsc = 0x17;
inline constexpr uint16_t kPause = 0x48;
inline constexpr uint16_t kF13 = 0x68;
inline constexpr uint16_t kF24 = 0x73;
inline constexpr uint16_t kMute = 0x7F;
inline constexpr uint16_t kVolumeUp = 0x80;
inline constexpr uint16_t kVolumeDown = 0x81;
inline constexpr uint16_t kBrightnessUp = 0x100;
inline constexpr uint16_t kBrightnessDown = 0x101;
inline constexpr uint16_t kSuspend = 0x102;
inline constexpr uint16_t kHibernate = 0x103;
inline constexpr uint16_t kToggleDisplay = 0x104;
inline constexpr uint16_t kRecovery = 0x105;
inline constexpr uint16_t kEject = 0x106;
}  // namespace scan

struct SimpleTextInputProtocol {
  static constexpr Guid kGuid = {0x387477C1, 0x69C7, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  Status(EFIAPI* reset)(SimpleTextInputProtocol* self, bool extended_verification);
  Status(EFIAPI* read_key_stroke)(SimpleTextInputProtocol* self, InputKey* key);
  Event wait_for_key;
};
static_assert(sizeof(SimpleTextInputProtocol) == 24);

// Bits of KeyState::key_shift_state; the state means something only with kShiftStateValid.
inline constexpr uint32_t kShiftStateValid = 0x80000000;
inline constexpr uint32_t kRightShiftPressed = 0x00000001;
inline constexpr uint32_t kLeftShiftPressed = 0x00000002;
inline constexpr uint32_t kRightControlPressed = 0x00000004;
inline constexpr uint32_t kLeftControlPressed = 0x00000008;
inline constexpr uint32_t kRightAltPressed = 0x00000010;
inline constexpr uint32_t kLeftAltPressed = 0x00000020;
inline constexpr uint32_t kRightLogoPressed = 0x00000040;
inline constexpr uint32_t kLeftLogoPressed = 0x00000080;
inline constexpr uint32_t kMenuKeyPressed = 0x00000100;
inline constexpr uint32_t kSysReqPressed = 0x00000200;

// Bits of KeyState::key_toggle_state; the state means something only with kToggleStateValid.
inline constexpr uint8_t kToggleStateValid = 0x80;
inline constexpr uint8_t kKeyStateExposed = 0x40;
inline constexpr uint8_t kScrollLockActive = 0x01;
inline constexpr uint8_t kNumLockActive = 0x02;
inline constexpr uint8_t kCapsLockActive = 0x04;

struct KeyState {
  uint32_t key_shift_state;
  uint8_t key_toggle_state;
};
static_assert(sizeof(KeyState) == 8);

struct KeyData {
  InputKey key;
  KeyState key_state;
};
static_assert(sizeof(KeyData) == 12 && offsetof(KeyData, key_state) == 4);

using KeyNotifyFunction = Status(EFIAPI*)(KeyData* key_data);

struct SimpleTextInputExProtocol {
  static constexpr Guid kGuid = {0xDD9E7534, 0x7762, 0x4698, {0x8C, 0x14, 0xF5, 0x85, 0x17, 0xA6, 0x25, 0xAA}};

  Status(EFIAPI* reset)(SimpleTextInputExProtocol* self, bool extended_verification);
  Status(EFIAPI* read_key_stroke_ex)(SimpleTextInputExProtocol* self, KeyData* key_data);
  Event wait_for_key_ex;
  Status(EFIAPI* set_state)(SimpleTextInputExProtocol* self, uint8_t* key_toggle_state);
  Status(EFIAPI* register_key_notify)(SimpleTextInputExProtocol* self, KeyData* key_data,
                                      KeyNotifyFunction key_notification_function, void** notify_handle);
  Status(EFIAPI* unregister_key_notify)(SimpleTextInputExProtocol* self, void* notification_handle);
};
static_assert(sizeof(SimpleTextInputExProtocol) == 48);

}  // namespace kova::efi
