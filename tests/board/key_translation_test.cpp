#include "board/key_translation.h"

#include <gtest/gtest.h>

namespace kova::board {
namespace {

using efi::KeyPosition;

constexpr uint32_t kValid = efi::kShiftStateValid;
constexpr uint32_t kShift = efi::kLeftShiftPressed;
constexpr uint32_t kCtrlAlt = efi::kLeftControlPressed | efi::kLeftAltPressed;
constexpr uint8_t kToggles = efi::kToggleStateValid;

constexpr KeyPosition After(KeyPosition first, uint32_t n) {
  return static_cast<KeyPosition>(static_cast<uint32_t>(first) + n);
}

efi::KeyData Key(uint16_t scan, char16_t character, uint32_t shift, uint8_t toggles = kToggles) {
  return {{scan, character}, {shift, toggles}};
}

TEST(KeyTranslation, PrintableCharactersLoseTheShiftThatChoseThem) {
  const struct {
    efi::KeyData key;
    uint32_t shift;
    KeyPosition position;
  } cases[] = {
      {Key(0, u'A', kValid | kShift), kValid, KeyPosition::kC1},
      {Key(0, u'a', kValid), kValid, KeyPosition::kC1},
      {Key(0, u'?', kValid | efi::kRightShiftPressed), kValid, KeyPosition::kB10},
      {Key(0, u'1', kValid), kValid, After(KeyPosition::kE0, 1)},
      {Key(0, u' ', kValid | kShift), kValid, KeyPosition::kSpaceBar},
      // A chord keeps every modifier: Ctrl+Alt+b is not 'b'.
      {Key(0, u'b', kValid | kCtrlAlt), kValid | kCtrlAlt, After(KeyPosition::kB1, 4)},
      {Key(0, u'B', kValid | kCtrlAlt | kShift), kValid | kCtrlAlt | kShift, After(KeyPosition::kB1, 4)},
      // Keys without a character keep theirs: Shift+Tab and Shift+F10 differ from Tab and F10.
      {Key(0, u'\t', kValid | kShift), kValid | kShift, KeyPosition::kTab},
      {Key(efi::scan::kF10, 0, kValid | kShift), kValid | kShift, After(KeyPosition::kF1, 9)},
      {Key(efi::scan::kUp, 0, kValid | efi::kRightControlPressed), kValid | efi::kRightControlPressed,
       KeyPosition::kUpArrow},
      {Key(efi::scan::kEsc, 0, 0), 0, KeyPosition::kEsc},
      {Key(efi::scan::kDelete, 0, kValid), kValid, KeyPosition::kDelete},
      {Key(0, u'\r', kValid), kValid, KeyPosition::kEnter},
      // Outside the board's layout there is no physical key, but the key itself passes.
      {Key(0, u'\u00e9', kValid | kShift), kValid, KeyPosition::kNone},
      {Key(efi::scan::kF13, 0, kValid), kValid, KeyPosition::kNone},
  };
  for (const auto& c : cases) {
    const efi::KeyCodeRecord record = TranslateKey(c.key, kToggles);
    EXPECT_EQ(record.key.scan_code, c.key.key.scan_code);
    EXPECT_EQ(record.key.unicode_char, c.key.key.unicode_char);
    EXPECT_EQ(record.shift_state, c.shift) << "character " << static_cast<int>(c.key.key.unicode_char);
    EXPECT_EQ(record.position, c.position) << "character " << static_cast<int>(c.key.key.unicode_char);
    EXPECT_EQ(record.toggle_state, c.key.key_state.key_toggle_state);
  }
}

TEST(KeyTranslation, EveryLetterAndDigitHasItsOwnKey) {
  for (char16_t c = u'a'; c <= u'z'; ++c) {
    EXPECT_NE(KeyPositionOf(0, c), KeyPosition::kNone);
    EXPECT_EQ(KeyPositionOf(0, c), KeyPositionOf(0, c - u'a' + u'A'));
  }
  EXPECT_EQ(KeyPositionOf(0, u'q'), KeyPosition::kD1);
  EXPECT_EQ(KeyPositionOf(0, u'z'), KeyPosition::kB1);
  EXPECT_EQ(KeyPositionOf(0, u'0'), After(KeyPosition::kE0, 10));
  EXPECT_EQ(KeyPositionOf(efi::scan::kF12, 0), KeyPosition::kF12);
}

TEST(KeyTranslation, APartialKeyIsTheLockKeyWhoseStateItChanged) {
  const struct {
    uint8_t before;
    uint8_t after;
    KeyPosition position;
  } cases[] = {
      {kToggles, kToggles | efi::kCapsLockActive, KeyPosition::kCapsLock},
      {kToggles | efi::kCapsLockActive, kToggles, KeyPosition::kCapsLock},
      {kToggles, kToggles | efi::kNumLockActive, KeyPosition::kNumLock},
      {kToggles, kToggles | efi::kScrollLockActive, KeyPosition::kScrollLock},
      {kToggles, kToggles, KeyPosition::kNone},       // a modifier pressed alone
      {0, efi::kCapsLockActive, KeyPosition::kNone},  // no valid state to compare
  };
  for (const auto& c : cases) {
    const auto record = TranslateKey(Key(0, 0, kValid | kShift, c.after | efi::kKeyStateExposed), c.before);
    EXPECT_EQ(record.position, c.position) << static_cast<int>(c.before) << " -> " << static_cast<int>(c.after);
    EXPECT_EQ(record.shift_state, kValid | kShift);  // not printable: kept
  }
}

}  // namespace
}  // namespace kova::board
