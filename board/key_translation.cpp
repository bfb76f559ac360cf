#include "board/key_translation.h"

#include <string_view>

namespace kova::board {
namespace {

using efi::KeyPosition;

constexpr uint32_t kControlOrAlt =
    efi::kLeftControlPressed | efi::kRightControlPressed | efi::kLeftAltPressed | efi::kRightAltPressed;
constexpr uint32_t kModifiers = efi::kRightShiftPressed | efi::kLeftShiftPressed | efi::kRightLogoPressed |
                                efi::kLeftLogoPressed | efi::kMenuKeyPressed | efi::kSysReqPressed | kControlOrAlt;

// One row of the keyboard: its keys from the left, plain and shifted, and the position of the first.
struct KeyRow {
  std::u16string_view plain;
  std::u16string_view shifted;
  KeyPosition first;
};

constexpr KeyRow kRows[] = {
    {u"`1234567890-=", u"~!@#$%^&*()_+", KeyPosition::kE0},
    {u"qwertyuiop[]\\", u"QWERTYUIOP{}|", KeyPosition::kD1},
    {u"asdfghjkl;'", u"ASDFGHJKL:\"", KeyPosition::kC1},
    {u"zxcvbnm,./", u"ZXCVBNM<>?", KeyPosition::kB1},
};

struct NamedKey {
  uint16_t scan_code;
  char16_t character;
  KeyPosition position;
};

constexpr NamedKey kNamedKeys[] = {
    {efi::scan::kUp, 0, KeyPosition::kUpArrow},
    {efi::scan::kDown, 0, KeyPosition::kDownArrow},
    {efi::scan::kRight, 0, KeyPosition::kRightArrow},
    {efi::scan::kLeft, 0, KeyPosition::kLeftArrow},
    {efi::scan::kHome, 0, KeyPosition::kHome},
    {efi::scan::kEnd, 0, KeyPosition::kEnd},
    {efi::scan::kInsert, 0, KeyPosition::kInsert},
    {efi::scan::kDelete, 0, KeyPosition::kDelete},
    {efi::scan::kPageUp, 0, KeyPosition::kPageUp},
    {efi::scan::kPageDown, 0, KeyPosition::kPageDown},
    {efi::scan::kEsc, 0, KeyPosition::kEsc},
    {efi::scan::kPause, 0, KeyPosition::kPause},
    {0, u' ', KeyPosition::kSpaceBar},
    {0, u'\r', KeyPosition::kEnter},
    {0, u'\t', KeyPosition::kTab},
    {0, u'\b', KeyPosition::kBackSpace},
};

KeyPosition Offset(KeyPosition first, size_t index) {
  return static_cast<KeyPosition>(static_cast<uint32_t>(first) + index);
}

bool IsPrintable(const efi::InputKey& key) {
  return key.scan_code == efi::scan::kNull && key.unicode_char >= 0x20 && key.unicode_char != 0x7F;
}

// The lock key that a partial key switched, judged by the lock state it changed.
KeyPosition LockKeyOf(uint8_t toggles, uint8_t previous_toggles) {
  if ((toggles & efi::kToggleStateValid) == 0 || (previous_toggles & efi::kToggleStateValid) == 0) {
    return KeyPosition::kNone;
  }
  const uint8_t changed = toggles ^ previous_toggles;
  if (changed & efi::kCapsLockActive) return KeyPosition::kCapsLock;
  if (changed & efi::kNumLockActive) return KeyPosition::kNumLock;
  if (changed & efi::kScrollLockActive) return KeyPosition::kScrollLock;
  return KeyPosition::kNone;
}

}  // namespace

KeyPosition KeyPositionOf(uint16_t scan_code, char16_t character) {
  if (scan_code >= efi::scan::kF1 && scan_code <= efi::scan::kF12) {
    return Offset(KeyPosition::kF1, scan_code - efi::scan::kF1);
  }
  for (const NamedKey& key : kNamedKeys) {
    if (key.scan_code == scan_code && key.character == character) return key.position;
  }
  if (scan_code != efi::scan::kNull) return KeyPosition::kNone;
  for (const KeyRow& row : kRows) {
    if (const size_t i = row.plain.find(character); i != std::u16string_view::npos) return Offset(row.first, i);
    if (const size_t i = row.shifted.find(character); i != std::u16string_view::npos) return Offset(row.first, i);
  }
  return KeyPosition::kNone;
}

efi::KeyCodeRecord TranslateKey(const efi::KeyData& key, uint8_t previous_toggles) {
  efi::KeyCodeRecord record{};
  record.key = key.key;
  record.shift_state = key.key_state.key_shift_state;
  record.toggle_state = key.key_state.key_toggle_state;
  const bool chord = (record.shift_state & kControlOrAlt) != 0;
  if (IsPrintable(key.key) && !chord) record.shift_state &= ~kModifiers;
  const bool partial = key.key.scan_code == efi::scan::kNull && key.key.unicode_char == 0;
  record.position = partial ? LockKeyOf(record.toggle_state, previous_toggles)
                            : KeyPositionOf(key.key.scan_code, key.key.unicode_char);
  return record;
}

}  // namespace kova::board
