#include <gtest/gtest.h>

#include "common/shift_state.h"
#include "engine/expr/record_conditions.h"
#include "engine/hii/string_width.h"
#include "engine/settings/passwords.h"
#include "engine/startup/boot_screen.h"
#include "platform/efi/guids.h"
#include "post/boot/launch.h"
#include "post/flow/boot_flow.h"
#include "post/flow/password_prompt.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "post/screen/text_screen.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

constexpr efi::Guid kTpmBootFlowGuid = {0xB6460A49, 0x0AC1, 0x484F, {0xAE, 0x58, 0xF1, 0x6E, 0xB2, 0x39, 0xDB, 0x3D}};
constexpr efi::Guid kSystemAccessGuid = {0xE770BB69, 0xBCB4, 0x4D04, {0x9E, 0x97, 0x23, 0xFF, 0x94, 0x56, 0xFE, 0xAC}};
constexpr uint32_t kBootServiceAccess = efi::kVariableBootServiceAccess;

template <typename T>
Bytes ValueBytes(const T& value) {
  const ByteView bytes = BytesOf(value);
  return Bytes(bytes.begin(), bytes.end());
}

engine::KeyRecord Key(char16_t character, uint16_t scan = 0, uint32_t shift = 0) {
  engine::KeyRecord key{};
  key.character = character;
  key.scan_code = scan;
  key.shift_state = shift;
  return key;
}

TEST(KeyActions, KeysMapByTheTableThenByKind) {
  const struct {
    engine::KeyRecord key;
    EngineAction action;
  } cases[] = {
      {Key(u'\t'), EngineAction::kTab},
      {Key(u'\t', 0, 0x80000002), EngineAction::kShiftTab},  // left shift satisfies "either shift"
      {Key(u'\t', 0, 0x80000004), EngineAction::kNone},      // TAB with Ctrl
      {Key(u'A'), EngineAction::kLetter},
      {Key(u'k'), EngineAction::kLetterK},
      {Key(u'm'), EngineAction::kLetterM},
      {Key(u'7'), EngineAction::kDigit},
      {Key(u'\r'), EngineAction::kEnter},
      {Key(0, 0x17), EngineAction::kEscape},
      {Key(0, 4), EngineAction::kLeft},
      {Key(0, 6), EngineAction::kEnd},
      {Key(u' '), EngineAction::kSpace},
      {Key(u'!'), EngineAction::kNone},
  };
  for (const auto& c : cases) EXPECT_EQ(MapKeyToActionOf(c.key), c.action) << static_cast<int>(c.key.character);

  const engine::ClickRecord clicks[] = {{0, 0, 1}, {0, 0, 2}, {0, 0, 4}, {0, 0, 6}, {0, 0, 9}, {0, 0, 3}};
  const EngineAction actions[] = {EngineAction::kEscape, EngineAction::kClick1, EngineAction::kEnter,
                                  EngineAction::kClick2, EngineAction::kClick3, EngineAction::kNone};
  for (size_t i = 0; i < std::size(clicks); ++i) EXPECT_EQ(MapClickToAction(&clicks[i]), actions[i]);
  EXPECT_EQ(MapClickToAction(nullptr), EngineAction::kNone);
}

TEST(KeyActions, ShiftStatesMatchEitherSideOnlyWhenBothAreWanted) {
  const struct {
    uint32_t actual, wanted;
    bool match;
  } cases[] = {
      {0x80000001, 0x03, true}, {0x80000002, 0x01, false}, {0x80000000, 0, true},     {0x80000004, 0, false},
      {0x8000000C, 0x0C, true}, {0x80000040, 0xC0, true},  {0x80000041, 0xC0, false}, {0x80000010, 0x30, true},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchShiftState(c.wanted, c.actual), c.match) << std::hex << c.actual;
}

TEST(PostWait, TheTimeoutBecomesTenthsWithAnEndlessValue) {
  const struct {
    uint16_t seconds;
    uint32_t tenths;
  } cases[] = {{10, 100}, {0, 0}, {1, 10}, {6552, 65520}, {6553, 0xFFFE}, {0xFFFE, 0xFFFE}, {0xFFFF, kEndlessWait}};
  for (const auto& c : cases) EXPECT_EQ(TimeoutTenths(c.seconds), c.tenths) << c.seconds;
}

class BootFlows : public ::testing::Test {
 protected:
  void SetUp() override { GetPostFlow().enter_setup_requested = false; }
  void SetFlow(uint32_t flow) {
    firmware_.variables().Put(u"BootFlow", kBootFlowVariableGuid, kBootServiceAccess, BytesOf(flow));
  }
  test::TestFirmware firmware_;
};

TEST_F(BootFlows, EachRecordDecidesTheWaitAndTheFallback) {
  const struct {
    uint32_t flow;
    Status before_wait;
    Status after_boot;
  } cases[] = {
      {boot_flow::kNormal, Status::kSuccess, Status::kUnsupported},
      {boot_flow::kSetupOnly, Status::kUnsupported, Status::kNotStarted},
      {boot_flow::kNoWait, Status::kNotStarted, Status::kNotStarted},
      {0x1234, Status::kSuccess, Status::kSuccess},  // no record: the normal flow
  };
  for (const auto& c : cases) {
    SetFlow(c.flow);
    GetPostFlow().enter_setup_requested = true;
    EXPECT_EQ(RunBootFlow(), c.before_wait) << c.flow;
    if (c.flow == boot_flow::kNoWait) {
      EXPECT_FALSE(GetPostFlow().enter_setup_requested);
    }
    EXPECT_EQ(RunBootFlowFallbackBoot(), c.after_boot) << c.flow;
  }
}

TEST_F(BootFlows, ANonZeroTpmBootFlowWinsOverBootFlow) {
  SetFlow(boot_flow::kNoWait);
  firmware_.variables().Put(u"TPMBootFlow", kTpmBootFlowGuid, kBootServiceAccess, BytesOf(uint32_t{0}));
  EXPECT_EQ(EffectiveBootFlow(), boot_flow::kNoWait);
  firmware_.variables().Put(u"TPMBootFlow", kTpmBootFlowGuid, kBootServiceAccess, BytesOf(uint32_t{0x4321}));
  EXPECT_EQ(EffectiveBootFlow(), 0x4321u);
  EXPECT_EQ(RunBootFlow(), Status::kSuccess);
}

TEST_F(BootFlows, AHotKeyOptionThatCannotLoadDoesNotMakeTheRunSetupOnly) {
  SetFlow(boot_flow::kHotKeyOption);
  GetPostFlow().hot_key_option.reset();
  EXPECT_EQ(RunBootFlow(), Status::kNotFound);
  GetPostFlow().hot_key_option = 0x4444;  // an option that does not exist
  EXPECT_NE(RunBootFlow(), Status::kUnsupported);
  GetPostFlow().hot_key_option.reset();
}

TEST_F(BootFlows, OsIndicationsAskForSetupOnceAndAreCleared) {
  EXPECT_EQ(ProcessOsIndications(), Status::kSuccess);
  EXPECT_EQ(firmware_.variables().Read(u"OsIndications"), ValueBytes(uint64_t{0}));

  firmware_.variables().Put(u"OsIndications", efi::kGlobalVariableGuid, 7, BytesOf(uint64_t{0x41}));
  EXPECT_EQ(ProcessOsIndications(), Status::kSuccess);
  EXPECT_EQ(firmware_.variables().Read(u"OsIndications"), ValueBytes(uint64_t{0x40}));
  EXPECT_EQ(ReadBootFlow(), boot_flow::kFirmwareUi);

  SetFlow(0);
  EXPECT_EQ(ProcessOsIndications(), Status::kSuccess);
  EXPECT_EQ(ReadBootFlow(), 0u);
  EXPECT_EQ(firmware_.variables().Read(u"OsIndications"), ValueBytes(uint64_t{0x40}));
}

// An 81-byte password record with the given fields stored in plain upper case.
Bytes Record(std::u16string_view first, std::u16string_view second) {
  Bytes record(engine::PasswordRecord::kSize, 0);
  const auto put = [&](size_t offset, std::u16string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
      record[offset + 2 * i] = static_cast<uint8_t>(text[i]);
    }
  };
  put(engine::PasswordRecord::kFirstOffset, first);
  put(engine::PasswordRecord::kSecondOffset, second);
  return record;
}

TEST(BootPassword, EntriesMatchTheirFieldsWhateverTheirCase) {
  test::TestFirmware firmware;
  const Bytes both = Record(u"USER", u"ADMIN");
  EXPECT_EQ(MatchPasswordEntry(u"user", both), 1);
  EXPECT_EQ(MatchPasswordEntry(u"Admin", both), 2);
  EXPECT_EQ(MatchPasswordEntry(u"nobody", both), 0);
  EXPECT_EQ(MatchPasswordEntry(u"", both), 0);
  const Bytes second_only = Record(u"", u"ADMIN");
  EXPECT_EQ(MatchPasswordEntry(u"", second_only), 0);
  EXPECT_EQ(MatchPasswordEntry(u"admin", second_only), 2);
  Bytes short_record = both;
  short_record.pop_back();
  EXPECT_EQ(MatchPasswordEntry(u"user", short_record), 0);

  // An encoded field matches the entry's encoded form.
  Bytes encoded(engine::PasswordRecord::kSize, 0);
  const Bytes digest = engine::EncodePasswordCopy(u"Secret", engine::PasswordRecord::kFieldBytes);
  std::copy(digest.begin(), digest.end(), encoded.begin());
  EXPECT_EQ(MatchPasswordEntry(u"secret", encoded), 1);
}

TEST(BootPassword, TheMatchedFieldGivesTheAccessLevel) {
  using engine::kFirstPasswordInstalled;
  using engine::kSecondPasswordInstalled;
  EXPECT_EQ(AccessLevelFor(1, kFirstPasswordInstalled), access_level::kFull);
  EXPECT_EQ(AccessLevelFor(1, kFirstPasswordInstalled | kSecondPasswordInstalled), access_level::kUser);
  EXPECT_EQ(AccessLevelFor(2, kFirstPasswordInstalled | kSecondPasswordInstalled), access_level::kFull);
  EXPECT_EQ(AccessLevelFor(2, kSecondPasswordInstalled), access_level::kFull);
  EXPECT_EQ(AccessLevelFor(0, kFirstPasswordInstalled), access_level::kUndecided);
}

TEST(BootPassword, SystemAccessIsOneForTheUserAndZeroForFullAccess) {
  test::TestFirmware firmware;
  EXPECT_EQ(SetSystemAccess(access_level::kUndecided), Status::kSuccess);
  EXPECT_FALSE(firmware.variables().Read(u"SystemAccess", kSystemAccessGuid));
  EXPECT_EQ(SetSystemAccess(access_level::kUser), Status::kSuccess);
  EXPECT_EQ(firmware.variables().Read(u"SystemAccess", kSystemAccessGuid), Bytes{1});
  EXPECT_EQ(engine::SystemAccessLevel, access_level::kUser);
  EXPECT_EQ(SetSystemAccess(access_level::kFull), Status::kSuccess);
  EXPECT_EQ(firmware.variables().Read(u"SystemAccess", kSystemAccessGuid), Bytes{0});
  engine::SystemAccessLevel = 0;
}

TEST(Launch, AUsbClassNodeMatchesByItsWildcards) {
  const uint8_t any_storage[] = {3, 15, 11, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x08, 0xFF, 0xFF};
  EXPECT_TRUE(UsbClassMatches(any_storage, 0x46F4, 0x0001, 0x08, 0x06, 0x50));
  EXPECT_FALSE(UsbClassMatches(any_storage, 0x46F4, 0x0001, 0x03, 0x01, 0x02));
  const uint8_t exact[] = {3, 15, 11, 0, 0xF4, 0x46, 0x01, 0x00, 0x08, 0x06, 0x50};
  EXPECT_TRUE(UsbClassMatches(exact, 0x46F4, 0x0001, 0x08, 0x06, 0x50));
  EXPECT_FALSE(UsbClassMatches(exact, 0x46F4, 0x0002, 0x08, 0x06, 0x50));
  EXPECT_FALSE(UsbClassMatches(ByteView(exact).first(6), 0x46F4, 0x0001, 0x08, 0x06, 0x50));
}

}  // namespace
}  // namespace kova::post

namespace kova::post {
namespace {

class MaskedEntry : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(GetTextScreen().Init(), Status::kSuccess); }
  void TearDown() override {
    GetTextScreen().Release();
    engine::ReleaseGlyphWidthCache();
  }
  test::TestFirmware firmware_;
};

TEST_F(MaskedEntry, TheFieldTakesTwentyPrintableCharactersAndShowsStars) {
  firmware_.keyboard().PressChar(u'\b');  // nothing to remove yet
  firmware_.keyboard().Type(u"abcdefghijklmnopqrstuVW");
  firmware_.keyboard().PressChar(u'\b');
  firmware_.keyboard().PressChar(0x07);  // not printable
  firmware_.keyboard().PressChar(u'!');
  firmware_.keyboard().PressChar(u'\r');
  char16_t buffer[kPasswordEntryLength + 1] = {};
  ASSERT_EQ(ReadMaskedString(buffer, kPasswordEntryLength, 10, 5), Status::kSuccess);
  EXPECT_EQ(std::u16string(buffer), u"abcdefghijklmnopqrs!");
  EXPECT_EQ(GetTextScreen().CharacterAt(10, 5), u'*');
  EXPECT_EQ(GetTextScreen().CharacterAt(29, 5), u'*');
  EXPECT_EQ(GetTextScreen().AttributeAt(10, 5), 0x71);
}

TEST_F(MaskedEntry, EscapeEmptiesTheBuffer) {
  firmware_.keyboard().Type(u"secret");
  firmware_.keyboard().PressScan(0x17);
  char16_t buffer[kPasswordEntryLength + 1] = {};
  EXPECT_EQ(ReadMaskedString(buffer, kPasswordEntryLength, 0, 0), Status::kAborted);
  for (const char16_t c : buffer) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace kova::post
