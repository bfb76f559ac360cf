#pragma once
// A text console with the engine's own strings and a key decoder, for the tests of the text-mode objects and the
// POST boxes: keys are queued before a modal box runs, and the screen is read back from the console.

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/string_width.h"
#include "engine/hooks/hooks.h"
#include "engine/text/text_screen.h"
#include "platform/efi/simple_text_input.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {

// The keys as the board's decoder means them.
inline EngineAction TestKeyToAction(engine::KeyRecord& key) {
  switch (key.scan_code) {
    case efi::scan::kUp:
      return EngineAction::kUp;
    case efi::scan::kDown:
      return EngineAction::kDown;
    case efi::scan::kRight:
      return EngineAction::kRight;
    case efi::scan::kLeft:
      return EngineAction::kLeft;
    case efi::scan::kHome:
      return EngineAction::kHome;
    case efi::scan::kEnd:
      return EngineAction::kEnd;
    case efi::scan::kPageUp:
      return EngineAction::kPageUp;
    case efi::scan::kPageDown:
      return EngineAction::kPageDown;
    case efi::scan::kEsc:
      return EngineAction::kEscape;
    default:
      break;
  }
  const char16_t c = key.character;
  if (c == u'\r') return EngineAction::kEnter;
  if (c == u'\b') return EngineAction::kBackspace;
  if (c == u'\t') return EngineAction::kTab;
  if (c == u' ') return EngineAction::kSpace;
  if (c == u'k') return EngineAction::kLetterK;
  if (c == u'm') return EngineAction::kLetterM;
  if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return EngineAction::kLetter;
  if (c >= u'0' && c <= u'9') return EngineAction::kDigit;
  return EngineAction::kNone;
}

// The strings by id of the engine's own package in the test.
inline const std::map<efi::StringId, std::u16string>& TestOwnStrings() {
  static const std::map<efi::StringId, std::u16string> strings = {
      {5, u"Enabled"},
      {6, u"Disabled"},
      {3, u"Setup Utility - Copyright (C) %x Kova"},
      {4, u"Version %x.%02x.%04x. Copyright (C) %x"},
      {27, u"General Help"},
      {40, u"Save & Exit"},
      {42, u"Save configuration and exit?"},
      {56, u"Ok"},
      {57, u"Cancel"},
      {58, u"Yes"},
      {59, u"No"},
      {71, u"ERROR"},
      {74, u"Invalid Input Range"},
      {118, u" "},
      {119, u" "},
      {126, u"Secure Boot Violation"},
      {127, u"The image was refused by the secure boot policy."},
      {200, u"Title"},
      {201, u"Short message"},
      {202, u"Line one\r\nLine two\r\nLine three\r\nLine four\r\nLine five"},
      {203, u"Password"},
      {204, u"Name"},
      {205, u"Enter values"},
      {206, u"First"},
      {207, u"Second"},
      {208, u"Third"},
      {209, u"Menu title"},
  };
  return strings;
}

class TextTest : public ::testing::Test {
 protected:
  struct Key {
    uint16_t scan = 0;
    char16_t character = 0;
  };

  // Keys as a person types them: the next one arrives only after the box took the one before, since keys typed
  // ahead are dropped.
  void Script(std::initializer_list<Key> keys) {
    for (const Key& key : keys) script_.push_back(key);
    if (firmware_.keyboard().pending() == 0) PressNext();
  }
  void Script(std::u16string_view text) {
    for (char16_t c : text) script_.push_back({0, c});
    if (firmware_.keyboard().pending() == 0) PressNext();
  }
  bool ScriptDone() { return script_.empty() && firmware_.keyboard().pending() == 0; }

  void SetUp() override {
    Current = this;
    efi::SimpleTextInputExProtocol* keys = firmware_.keyboard().extended();
    console_read_ = keys->read_key_stroke_ex;
    keys->read_key_stroke_ex = &ScriptedRead;
    ASSERT_EQ(engine::LocateHiiProtocols(), Status::kSuccess);
    StringTable table;
    table.language = "en-US";
    table.strings = TestOwnStrings();
    for (int i = 0; i < 40; ++i) table.strings[static_cast<efi::StringId>(300 + i)] = u"Item " + Number(i);
    const Bytes list = MakePackageList(kListGuid, {MakeStringPackage(table)});
    efi::HiiHandle handle = nullptr;
    ASSERT_EQ(firmware_.hii().NewPackageList(reinterpret_cast<const efi::HiiPackageListHeader*>(list.data()), nullptr,
                                             &handle),
              Status::kSuccess);
    engine::SetOwnHiiHandle(handle);
    own_ = handle;
    engine::SetHookDefaults({.map_key_to_action = TestKeyToAction});
    engine::TextScreen& screen = engine::GetTextScreen();
    ASSERT_EQ(screen.Init(), Status::kSuccess);
    screen.SetGeometry(100, 31);
    screen.SelectTextMode();
  }
  void TearDown() override {
    engine::GetTextScreen().Release();
    engine::SetHookDefaults({});
    engine::ReleaseGlyphWidthCache();
  }

  void PressNext() {
    if (script_.empty()) return;
    firmware_.keyboard().Press(script_.front().scan, script_.front().character);
    script_.pop_front();
  }
  // An empty read ends a burst of keys: the next key of the script is typed then.
  static Status EFIAPI ScriptedRead(efi::SimpleTextInputExProtocol* self, efi::KeyData* key) {
    const Status status = Current->console_read_(self, key);
    if (status == Status::kNotReady) Current->PressNext();
    return status;
  }

  static std::u16string Number(int n) {
    std::string digits = std::to_string(n);
    return std::u16string(digits.begin(), digits.end());
  }

  // Whether a console row shows the text.
  bool RowShows(int row, std::u16string_view text) {
    return firmware_.console().Row(row).find(text) != std::u16string::npos;
  }
  // Whether the text went to the console at some time.
  bool Written(std::u16string_view text) { return firmware_.console().transcript().find(text) != std::u16string::npos; }
  bool ScreenShows(std::u16string_view text) { return firmware_.console().Screen().find(text) != std::u16string::npos; }

  static constexpr efi::Guid kListGuid = {0x7E575A11, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
  TestFirmware firmware_;
  efi::HiiHandle own_ = nullptr;
  std::deque<Key> script_;
  decltype(efi::SimpleTextInputExProtocol::read_key_stroke_ex) console_read_ = nullptr;
  static inline TextTest* Current = nullptr;
};

}  // namespace kova::test
