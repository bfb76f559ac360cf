// The boot-now list and its boot order, the version line, and the engine's hook handlers on the test firmware.
#include "post/dialogs/boot_menu.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/hii/hii_strings.h"
#include "engine/startup/browser_entry.h"
#include "engine/text/text_layout.h"
#include "platform/protocol.h"
#include "platform/tpl.h"
#include "platform/variable.h"
#include "post/dialogs/engine_handlers.h"
#include "post/dialogs/setup_state.h"
#include "post/flow/post_hooks.h"
#include "post/flow/post_state.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::post;

std::vector<uint16_t> Booted;
std::vector<uint16_t> Disabled;
bool SetupChosen = false;
uint16_t Counted = 3;

BootMenuSeams TestSeams() {
  BootMenuSeams seams;
  seams.count_entries = [] { return Counted; };
  seams.entry_name = [](uint16_t i) { return std::u16string(u"Entry ") + static_cast<char16_t>(u'0' + i); };
  seams.boot_entry = [](uint16_t i) {
    Booted.push_back(i);
    return Status::kNotFound;
  };
  seams.entry_disabled = [](uint16_t i) { return std::find(Disabled.begin(), Disabled.end(), i) != Disabled.end(); };
  seams.enter_setup_requested = [] { return SetupChosen; };
  return seams;
}

class BootMenu : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Booted.clear();
    Disabled.clear();
    SetupChosen = false;
    Counted = 3;
    SetBootMenuSeams(TestSeams());
  }
  void TearDown() override {
    SetBootMenuSeams({});
    SetEngineHandlerSeams({});
    TextTest::TearDown();
  }
};

TEST_F(BootMenu, TheChosenEntryBootsFirstThenEveryOtherEnabledOne) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    uint16_t chosen;
    std::vector<uint16_t> disabled;
    bool setup;
    std::vector<uint16_t> booted;
  } cases[] = {
      {1, {}, false, {1, 0, 2}},
      {0, {1}, false, {0, 2}},
      {1, {1}, false, {1, 0, 2}},  // the chosen one boots even when disabled
      {1, {}, true, {}},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
    ChosenBootMenuIndex = c.chosen;
    Disabled = c.disabled;
    SetupChosen = c.setup;
    Booted.clear();
    BootBbsSelection();
    EXPECT_EQ(Booted, c.booted) << c.chosen;
  }
}

TEST_F(BootMenu, TheListHasTheEntriesCountedWhenItsCountCannotBeReadBack) {
  Counted = 5;
  firmware_.variables().FailWritesOf(kBootNowCountName);
  ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
  ASSERT_EQ(BootNowEntries().size(), 5u);
  EXPECT_EQ(BootNowEntries()[4].name, u"Entry 4");
  firmware_.variables().FailWritesOf(kBootNowCountName, Status::kSuccess);
  Counted = 1;
  ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
  EXPECT_EQ(BootNowEntries().size(), 1u);
  EXPECT_EQ(ReadVariableAs<uint16_t>(kBootNowCountName, kBootNowCountGuid).value_or(0), 1);
}

TEST(BootMenuNames, LongNamesAreShortenedTo25CharactersAndDots) {
  const std::u16string name28(28, u'n');
  EXPECT_EQ(ShortenBootMenuName(name28), name28);
  EXPECT_EQ(ShortenBootMenuName(name28 + u"x"), std::u16string(25, u'n') + u"...");
}

TEST(VersionRecord, DigitsAreReadAsHexadecimalAndAShortRecordIsRefused) {
  const auto numbers = ParseVersionRecord("1.10.1001.2020");
  ASSERT_TRUE(numbers.ok());
  EXPECT_EQ(numbers->major, 1u);
  EXPECT_EQ(numbers->minor, 0x10u);
  EXPECT_EQ(numbers->build, 0x1001u);
  EXPECT_EQ(numbers->year, 0x2020u);
  EXPECT_FALSE(ParseVersionRecord("1.10.1001.20").ok());
}

const char* ProviderRecord = "2.34.5678.2026";
Status EFIAPI ReadRecord(uint32_t record, void* data, uint64_t* size) {
  if (record != 18) return Status::kNotFound;
  const size_t length = std::strlen(ProviderRecord);
  if (*size < length) return Status::kBufferTooSmall;
  std::memcpy(data, ProviderRecord, length);
  *size = length;
  return Status::kSuccess;
}
VersionProviderProtocol Provider{&ReadRecord};

TEST_F(BootMenu, TheVersionComesFromTheProviderAsANewText) {
  const std::u16string format = u"Version %x.%02x.%04x. Copyright (C) %x Kova";
  EXPECT_FALSE(FillVersionFromProvider(format).ok()) << "no provider";
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &Provider), Status::kSuccess);
  EXPECT_EQ(FillVersionFromProvider(format).value_or(u"?"), u"Version 2.34.5678. Copyright (C) 2026 Kova");
  ProviderRecord = "2.34.5678";
  EXPECT_FALSE(FillVersionFromProvider(format).ok()) << "a record too short for its fields";
  ProviderRecord = "2.34.5678.2026";
}

uint8_t ChecksRun = 0;
uint64_t CountCheck() {
  ++ChecksRun;
  return 0x5A;
}

struct Policy {
  uint8_t bytes[kPasswordPolicySize] = {};
};

TEST_F(BootMenu, ThePasswordIsAskedAsThePolicyAndCheckUserPswSay) {
  SetEngineHandlerSeams({.check_boot_password = CountCheck});
  const struct {
    std::optional<uint8_t> check_user;
    uint8_t always;
    uint8_t user;
    bool asks;
  } cases[] = {
      {std::nullopt, 1, 0, false}, {1, 1, 0, true},  {std::nullopt, 0, 0, true},
      {std::nullopt, 1, 1, true},  {0, 1, 0, false},
  };
  static Policy policy;
  static const efi::Guid guid = kPasswordPolicyGuid;
  efi::Handle handle = nullptr;
  ASSERT_EQ(GetBootServices()->install_protocol_interface(&handle, &guid, efi::InterfaceType::kNative, &policy),
            Status::kSuccess);
  for (const auto& c : cases) {
    policy.bytes[0] = c.always;
    policy.bytes[69] = c.user;
    InstallSetupStateProtocol();
    if (c.check_user) {
      firmware_.variables().Put(u"CheckUserPSW", kCheckUserPasswordGuid, kVariableNonVolatileAccess,
                                Bytes{*c.check_user});
    } else {
      (void)DeleteVariable(u"CheckUserPSW", kCheckUserPasswordGuid);
    }
    ChecksRun = 0;
    EXPECT_EQ(CheckUserPasswordHook(), c.asks ? 0x5Au : 0u);
    EXPECT_EQ(ChecksRun, c.asks ? 1 : 0);
  }
  UninstallSetupStateProtocol();
}

TEST_F(BootMenu, TheSetupStateInterfaceReportsNoKeyAsNotReady) {
  InstallSetupStateProtocol();
  auto* state = LocateProtocol<SetupStateProtocol>();
  ASSERT_NE(state, nullptr);
  uint8_t setup = 7;
  uint32_t flow = 7;
  EXPECT_EQ(state->poll_keys(&setup, &flow), Status::kNotReady);
  EXPECT_EQ(setup, 0);
  EXPECT_EQ(flow, 0u);
  SetEngineHandlerSeams({.pending_boot_flow = [] { return uint32_t{3}; }});
  EXPECT_EQ(state->poll_keys(&setup, &flow), Status::kSuccess);
  EXPECT_EQ(flow, 3u);
  UninstallSetupStateProtocol();
  EXPECT_EQ(LocateProtocol<SetupStateProtocol>(), nullptr);
}

TEST_F(BootMenu, TheBootMenuHookNotesItsCallThenBoots) {
  ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
  ChosenBootMenuIndex = 2;
  MarkBbsPopupCalled();
  EXPECT_EQ(ReadVariableAs<uint32_t>(u"BbsPopupCalled", kBootManagerStateGuid).value_or(0), kBbsPopupCalledValue);
  EXPECT_EQ(Booted, (std::vector<uint16_t>{2, 0, 1}));
  firmware_.variables().Put(u"LastBoot", kBootManagerStateGuid, kVariableNonVolatileAccess, Bytes{1});
  DeleteLastBootVariable();
  EXPECT_FALSE(ReadVariable(u"LastBoot", kBootManagerStateGuid).ok());
}

TEST_F(BootMenu, TheTextMenuShowsEightEntriesAndScrolls) {
  Counted = 10;
  ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
  // The menu drops keys typed before it and then waits for each: a key is typed whenever it waits.
  std::vector<Key> keys(9, Key{efi::scan::kDown, 0});
  keys.push_back({0, u'\r'});
  size_t next = 0;
  firmware_.events().SetIdleHandler([&] {
    if (next == keys.size()) return false;
    firmware_.keyboard().Press(keys[next].scan, keys[next].character);
    ++next;
    return true;
  });
  ShowTextBbsMenu();
  firmware_.events().SetIdleHandler(nullptr);
  EXPECT_EQ(ChosenBootMenuIndex, 9);
  const std::u16string shown = firmware_.console().Screen();
  EXPECT_TRUE(RowShows(8, u"BBS MENU")) << std::string(shown.begin(), shown.end());
  EXPECT_TRUE(RowShows(17, u"Entry 9"));
  EXPECT_FALSE(ScreenShows(u"Entry 0")) << "scrolled out of the window";
}

TEST_F(BootMenu, TheTextMenuPollsWhereItMayNotWait) {
  Counted = 3;
  ASSERT_EQ(InitBootNowMenu(), Status::kSuccess);
  firmware_.keyboard().PressScan(efi::scan::kDown);  // typed before the menu: dropped
  firmware_.events().At(100, [&] { firmware_.keyboard().PressScan(efi::scan::kDown); });
  firmware_.events().At(200, [&] { firmware_.keyboard().PressChar(u'\r'); });
  {
    const TplGuard raised(efi::kTplCallback);
    ShowTextBbsMenu();
  }
  EXPECT_EQ(ChosenBootMenuIndex, 1);
}

TEST_F(BootMenu, TheTitleAndVersionLinesTakeTheBuiltInNumbersWithoutAProvider) {
  UpdateTitleStrings();
  EXPECT_EQ(engine::FetchHiiString(engine::kOwnPackageList, 4).value_or(u"?"),
            u"Version 1.10.1001. Copyright (C) 2020");
  EXPECT_EQ(engine::FetchHiiString(engine::kOwnPackageList, 3).value_or(u"?"),
            u"Setup Utility - Copyright (C) 2020 Kova");
}

TEST_F(BootMenu, ThePostBootMenuRecordsItsChoiceAndLaysOutTheTextPopups) {
  engine::PostStatus = post_status::kWaitingForKeys;
  const struct {
    Key key;
    uint16_t chosen;
    bool setup;
  } cases[] = {
      {{efi::scan::kEsc, 0}, 0, false},  // escape clears the choice
      {{0, u'\r'}, 5, true},             // the only listed item, "Enter Setup", asks for setup
  };
  for (const auto& c : cases) {
    engine::GetTextLayout() = engine::TextLayout{};
    ChosenBootMenuIndex = 5;
    GetPostFlow().enter_setup_requested = false;
    GetPostFlow().pending_boot_flow = boot_flow::kBootMenu;
    Script({c.key});
    ShowPostBootMenu();
    EXPECT_EQ(ChosenBootMenuIndex, c.chosen);
    EXPECT_EQ(GetPostFlow().enter_setup_requested, c.setup);
    EXPECT_EQ(GetPostFlow().pending_boot_flow, 0u);
    EXPECT_EQ(engine::GetTextLayout().prompt_width, 37) << "the 100-column layout";
    EXPECT_TRUE(Booted.empty());
  }
  GetPostFlow().enter_setup_requested = false;
  engine::PostStatus = 0;
}

}  // namespace
}  // namespace kova::test
