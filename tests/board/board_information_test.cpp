// The board's information services as the graphical pages read them: through the front end's board information
// record, with readings that move with the board's clock or that the test pins.
#include "board/board_information.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "board/choice_menu.h"
#include "board/profile_service.h"
#include "board/setup_callbacks.h"
#include "board/setup_driver.h"
#include "gui/board/board_info.h"
#include "kova/board_string_ids.h"
#include "platform/board/post_front_end.h"
#include "platform/board/ui_service.h"
#include "platform/efi/guids.h"
#include "platform/efi/hii_string.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using gui::kLabelColour;
using gui::kValueColour;
using gui::kWarningColour;

constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr efi::Guid kOcStoreGuid = {0xC05FBA7D, 0x7A92, 0x49E0, {0xBC, 0xEE, 0x23, 0x3B, 0x14, 0xDC, 0xA8, 0x03}};

// The cached variables that the provider reads, as the variable cache would hand them out.
struct Cache {
  Bytes setup = Bytes(459, 0);
  Bytes breeze = Bytes(36, 0);
  Bytes oc_store = Bytes(32, 0);
  bool has_breeze = true;
  int resets = 0;
};
Cache* TheCache = nullptr;

std::optional<MutableByteView> FindCached(std::u16string_view name, const efi::Guid& guid) {
  if (name == u"Setup" && guid == kSetupGuid) return MutableByteView(TheCache->setup);
  if (name == u"Breeze" && guid == kSetupGuid && TheCache->has_breeze) return MutableByteView(TheCache->breeze);
  if (name == u"VARSTORE_OCMR_SETTINGS_NAME" && guid == kOcStoreGuid) return MutableByteView(TheCache->oc_store);
  return std::nullopt;
}

class BoardInformation : public ::testing::Test {
 protected:
  void SetUp() override {
    TheCache = &cache_;
    gui::SetBoardInfoSeams({FindCached, [] { ++TheCache->resets; }, nullptr});
    gui::ResetOcSnapshot();
    ASSERT_EQ(board::InstallBoardInformation(), Status::kSuccess);
  }
  void TearDown() override {
    board::UninstallBoardInformation();
    gui::SetBoardInfoSeams({gui::FindEngineCachedVariable, nullptr, nullptr});
    TheCache = nullptr;
  }
  std::optional<std::u16string> Text(int32_t index) {
    std::optional<std::u16string> text;
    uint64_t raw = 0;
    provider_.get_board_info_text(index, text, raw);
    return text;
  }

  TestFirmware firmware_;
  Cache cache_;
  const gui::BoardInfoProvider& provider_ = gui::GetBoardInfoProvider();
};

std::u16string Warn(std::u16string_view text) { return std::u16string(kWarningColour) + std::u16string(text); }

TEST_F(BoardInformation, ReadingsMoveWithTheBoardsClockUntilATestPinsThem) {
  const uint64_t before = provider_.get_board_value(gui::board_value::kCpuFan);
  std::set<uint64_t> seen{before};
  for (int second = 0; second < 10; ++second) {
    board::StepBoardSensors();
    seen.insert(provider_.get_board_value(gui::board_value::kCpuFan));
  }
  EXPECT_GT(seen.size(), 5u) << "the fan speed moves";
  board::PinReading(board::sensor::kCpuFan, 1500);
  board::StepBoardSensors();
  EXPECT_EQ(provider_.get_board_value(gui::board_value::kCpuFan), 1500u);
  // Temperatures are tenths of a degree, cut toward zero and sign-extended.
  board::PinReading(board::sensor::kCpuTemperature, -15);
  EXPECT_EQ(provider_.get_board_value(gui::board_value::kProcessorTemperature), static_cast<uint64_t>(-1));
  board::LiveProcessorInfo().memory_mb = 32768;
  EXPECT_EQ(provider_.get_board_value(gui::board_value::kMemoryMb), 32768u);
  EXPECT_EQ(provider_.get_board_value(6), 0u) << "no source";
}

TEST_F(BoardInformation, TextsMarkValuesOutsideTheirRange) {
  cache_.breeze[4] = 2;  // CPU fan low limit 300 RPM
  const struct {
    int32_t index;
    uint16_t sensor;
    int32_t reading;
    std::u16string text;
  } cases[] = {
      {15, board::sensor::kRail12v, 13200, u"13.200 V"},
      {15, board::sensor::kRail12v, 13201, Warn(u"13.201 V")},
      {13, board::sensor::kRail3v3, 2969, Warn(u"2.969 V")},
      {14, board::sensor::kRail5v, 5000, u"5.000 V"},
      {5, board::sensor::kCpuCore, 1631, Warn(u"1.631 V")},
      {6, board::sensor::kCpuTemperature, 849, u"84\u00B0C"},
      {6, board::sensor::kCpuTemperature, 850, Warn(u"85\u00B0C")},
      {7, board::sensor::kBoardTemperature, 600, Warn(u"60\u00B0C")},
      {16, board::sensor::kCpuFan, 0, std::u16string(kLabelColour) + u"N/A"},
      {16, board::sensor::kCpuFan, 300, Warn(u"300 RPM")},
      {16, board::sensor::kCpuFan, 301, u"301 RPM"},
      {17, board::sensor::kChassisFan, 50, u"50 RPM"},  // a limit byte of 0 never marks
  };
  for (const auto& c : cases) {
    board::PinReading(c.sensor, c.reading);
    EXPECT_EQ(Text(c.index), c.text) << c.index << " at " << c.reading;
  }
  board::PinReading(board::sensor::kCpuFan, 1234);
  std::optional<std::u16string> text;
  uint64_t raw = 0;
  provider_.get_board_info_text(16, text, raw);
  EXPECT_EQ(raw, 1234u);

  board::LiveProcessorInfo() = {3700, 1000, 36050, 3200, 16384};
  EXPECT_EQ(Text(2), u"3700 MHz");
  EXPECT_EQ(Text(3), u"100.0 MHz");
  EXPECT_EQ(Text(4), u"36.05x");
  EXPECT_EQ(Text(8), u"16384 MB (DDR4 3200MHz)");
  EXPECT_EQ(Text(0), u"VALEX B100M-K    BIOS Ver. 1.10") << "no version provider: the driver's own numbers";
  board::PinReading(1984, 1350);
  EXPECT_EQ(Text(10), u"1.350 V");
  EXPECT_EQ(Text(11), u"0.000 V");
  EXPECT_EQ(Text(18), std::nullopt);
  EXPECT_EQ(Text(40), std::nullopt);

  // Without "Breeze" in the cache a text is left as it was.
  cache_.has_breeze = false;
  text = u"kept";
  provider_.get_board_info_text(2, text, raw);
  EXPECT_EQ(text, u"kept");
}

TEST_F(BoardInformation, MemorySlotTextsAreBuiltOnce) {
  std::optional<std::u16string> empty, populated;
  provider_.get_dimm_slot_text(0, empty);
  provider_.get_dimm_slot_text(1, populated);
  const std::u16string label(kLabelColour), value(kValueColour);
  EXPECT_EQ(empty, label + u"DIMM_A1: " + value + u"N/A");
  EXPECT_EQ(populated, label + u"DIMM_A2: " + value + u"KOVA DDR4 K32D8G 8192MB 3200MHz");
  std::optional<std::u16string> kept = u"first";
  provider_.get_dimm_slot_text(1, kept);
  EXPECT_EQ(kept, u"first");
  // Without the slot service a text ends after the value colour.
  board::UninstallBoardInformation();
  std::optional<std::u16string> bare;
  provider_.get_dimm_slot_text(3, bare);
  EXPECT_EQ(bare, label + u"DIMM_B2: " + value);
}

TEST_F(BoardInformation, TheVoltagesOfTheMemoryFormsReadTheirOwnReaders) {
  uint8_t kind = 0;
  ASSERT_TRUE(provider_.get_dram_timing_value(1984, kind));
  EXPECT_EQ(kind, 0xFF);
  EXPECT_FALSE(provider_.get_dram_timing_value(2053, kind)) << "this board reports no memory controller";
  const struct {
    uint16_t prompt;
    int32_t millivolts;
    const char16_t* text;
  } cases[] = {{1984, 1350, u"1.350V"},
               {1876, 1105, u"1.105V"},
               {2007, 900, u"0.900V"},
               {1993, 0, u"0.000V"},
               {2053, 0, u"0.000V"}};
  for (const auto& c : cases) {
    board::PinReading(c.prompt, c.millivolts);
    std::u16string text;
    provider_.get_dram_item_text(c.prompt, 0xFF, text);
    EXPECT_EQ(text, c.text) << c.prompt;
  }
}

TEST_F(BoardInformation, ATuningPresetSetsTheOcStoreAndAskForAReset) {
  cache_.setup[456] = 1;
  uint8_t value = 9, count = 0;
  provider_.get_tuning_preset(value, count);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(count, 4);
  provider_.set_tuning_preset(1);
  EXPECT_EQ(cache_.resets, 0) << "the same preset changes nothing";
  provider_.set_tuning_preset(2);
  EXPECT_EQ(cache_.setup[456], 2);
  EXPECT_EQ(cache_.oc_store[20], 0);
  EXPECT_EQ(cache_.oc_store[15], 1);
  EXPECT_EQ(cache_.resets, 1);
  provider_.set_tuning_preset(0);
  EXPECT_EQ(cache_.oc_store[20], 1);
  EXPECT_EQ(cache_.oc_store[15], 0);
  // Changed by hand elsewhere, the O.C. settings make the preset "customized".
  gui::SyncOcSettingsFromSetup();
  EXPECT_EQ(cache_.setup[456], 0);
  cache_.oc_store[15] = 1;
  gui::SyncOcSettingsFromSetup();
  EXPECT_EQ(cache_.setup[456], 3);
  // A store too short for its bytes is never written.
  cache_.oc_store.resize(10);
  provider_.set_tuning_preset(2);
  EXPECT_EQ(cache_.oc_store.size(), 10u);
  EXPECT_EQ(cache_.setup[456], 2);
}

TEST_F(BoardInformation, PageAnimationsFollowSetupByte457AndAMissingByteReadsOff) {
  cache_.setup[457] = 1;
  EXPECT_FALSE(gui::IsPageAnimationOff());
  cache_.setup[457] = 0;
  EXPECT_TRUE(gui::IsPageAnimationOff());
  cache_.setup.resize(100);
  EXPECT_TRUE(gui::IsPageAnimationOff());
}

TEST_F(BoardInformation, TheBoardSaysWhatTheSetupPagesShowOfIt) {
  constexpr efi::Guid kItemControl = {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
  const auto control = ReadVariable(u"SIBoardItemControl", kItemControl);
  ASSERT_TRUE(control.ok());
  ASSERT_EQ(control->data.size(), 35u);
  EXPECT_EQ(control->data[1], 1) << "F8 opens the boot menu";
  EXPECT_EQ(control->data[7], 1);
  EXPECT_EQ(control->data[9], 0) << "the logo row stays";
  EXPECT_EQ(control->data[24], 1) << "internet update";
  EXPECT_EQ(board::PublishDriverHealthCount(), Status::kSuccess);
  // A stored copy of an older firmware, with other attributes, gives way.
  board::UninstallBoardInformation();
  ASSERT_EQ(DeleteVariable(u"SIBoardItemControl", kItemControl), Status::kSuccess);
  ASSERT_EQ(WriteVariable(u"SIBoardItemControl", kItemControl, kVariableNonVolatileAccess, Bytes(35, 0xEE)),
            Status::kSuccess);
  ASSERT_EQ(board::InstallBoardInformation(), Status::kSuccess);
  const auto renewed = ReadVariable(u"SIBoardItemControl", kItemControl);
  ASSERT_TRUE(renewed.ok());
  EXPECT_EQ(renewed->attributes, efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess);
  EXPECT_EQ(renewed->data[1], 1);
}

TEST_F(BoardInformation, TheMemoryProfileServiceTakesTheChoiceByItsPlaceInTheOfferedList) {
  auto* service = LocateProtocol<board::MemoryProfileProtocol>();
  ASSERT_NE(service, nullptr);
  const auto current = [service] {
    uint8_t option = 0;
    service->current_option(&option);
    return option;
  };
  const auto mode = [service] { return std::u16string(service->mode_name); };
  EXPECT_EQ(service->profile_mask(), 3);
  EXPECT_EQ(current(), 0xFF) << "no profile in use at start";
  const std::u16string plain = mode();
  // Profile 1, profile 2, "Disabled".
  ASSERT_EQ(service->apply_option(1), Status::kSuccess);
  EXPECT_EQ(current(), 1);
  const std::u16string second = mode();
  EXPECT_NE(second, plain);
  ASSERT_EQ(service->apply_option(2), Status::kSuccess);
  EXPECT_EQ(current(), 0xFF);
  EXPECT_EQ(mode(), plain);
  EXPECT_EQ(service->apply_option(3), Status::kInvalidParameter);
  // With profile 2 alone, the first place is profile 2.
  board::SetMemoryProfileMask(2);
  ASSERT_EQ(service->apply_option(0), Status::kSuccess);
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(mode(), second);
}

Bytes BoardPackageList() {
  std::ifstream file(KOVA_BOARD_PACKAGE_LIST, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::u16string StringOf(efi::HiiHandle list, efi::StringId id, const char* language) {
  const auto* hii = LocateProtocol<efi::HiiStringProtocol>();
  char16_t text[64] = {};
  uint64_t size = sizeof(text);
  if (IsError(hii->get_string(hii, language, list, id, text, &size, nullptr))) return u"?";
  return text;
}

TEST_F(BoardInformation, AMonitorRowShowsTheCurrentReadingInEveryLanguageWhenTheBrowserAsks) {
  ASSERT_EQ(board::InstallSetupDriver(BoardPackageList()), Status::kSuccess);
  const efi::HiiHandle list = board::SetupPackageList();
  const struct {
    efi::QuestionId question;
    uint16_t sensor;
    int32_t reading;
    efi::StringId string;
    const char16_t* text;
  } cases[] = {
      {0x3301, board::sensor::kCpuTemperature, 452, board::strings::kMonCpuTempValue, u"45.2 \u00B0C"},
      {0x3303, board::sensor::kCpuFan, 0, board::strings::kMonCpuFanValue, u"N/A"},
      {0x3304, board::sensor::kChassisFan, 912, board::strings::kMonChassisFanValue, u"912 RPM"},
      {0x3308, board::sensor::kRail12v, 12096, board::strings::kMon12vValue, u"12.096 V"},
  };
  for (const auto& c : cases) {
    board::PinReading(c.sensor, c.reading);
    EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kRetrieve, c.question), Status::kSuccess);
    EXPECT_EQ(StringOf(list, c.string, "en-US"), c.text);
    EXPECT_EQ(StringOf(list, c.string, "de-DE"), c.text);
  }
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kRetrieve, 0x2101), Status::kUnsupported);
  board::UninstallSetupDriver();
}

TEST_F(BoardInformation, TheMainFormNamesTheProcessorAndTheMemory) {
  // The processor's own name, from CPUID.
  const char brand[48] = "  KOVA Test Processor 8-Core";
  for (uint32_t i = 0; i < 3; ++i) {
    uint32_t words[4];
    std::memcpy(words, brand + size_t{16} * i, sizeof(words));
    firmware_.hardware().SetCpuid(0x80000002 + i, 0, {words[0], words[1], words[2], words[3]});
  }
  firmware_.hardware().SetCpuid(0x80000000, 0, {0x80000008, 0, 0, 0});
  board::UninstallBoardInformation();
  ASSERT_EQ(board::InstallBoardInformation(), Status::kSuccess);
  ASSERT_EQ(board::InstallSetupDriver(BoardPackageList()), Status::kSuccess);
  const efi::HiiHandle list = board::SetupPackageList();
  ASSERT_EQ(board::PublishBoardStrings(list), Status::kSuccess);
  for (const char* language : {"en-US", "ja-JP"}) {
    EXPECT_EQ(StringOf(list, board::strings::kMainProcessorValue, language), u"KOVA Test Processor 8-Core");
    EXPECT_EQ(StringOf(list, board::strings::kMainMemoryValue, language), u"16384 MB (DDR4 3200MHz)");
  }
  board::UninstallSetupDriver();
}

// A front end whose choice menu answers as a test tells it to and notes what it was asked.
struct ScriptedChoiceMenu {
  static inline Status answer = Status::kSuccess;
  static inline uint16_t choice = 0;
  static inline std::vector<efi::StringId> entries;
  static inline efi::StringId title = 0;
  static Status EFIAPI Menu(efi::HiiHandle, uint16_t title_id, uint16_t, board::PostMenuItem* items, uint16_t count,
                            uint16_t* chosen) {
    title = title_id;
    entries.clear();
    for (uint16_t i = 0; i < count; ++i) entries.push_back(items[i].string_id);
    if (IsOk(answer)) *chosen = choice;
    return answer;
  }
};

TEST_F(BoardInformation, MemoryModulesListTheFilledSlotsAndTheChosenOneFillsItsForm) {
  ASSERT_EQ(board::InstallSetupDriver(BoardPackageList()), Status::kSuccess);
  const efi::HiiHandle list = board::SetupPackageList();
  using board::kMemoryModules;
  namespace s = board::strings;
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanging, kMemoryModules), Status::kNotReady)
      << "no front end to choose with";
  board::PostFrontEndProtocol front_end{};
  front_end.choice_menu = ScriptedChoiceMenu::Menu;
  constexpr efi::Guid kFrontEnd = board::PostFrontEndProtocol::kGuid;
  efi::Handle handle = nullptr;
  ASSERT_EQ(
      firmware_.protocols().InstallProtocolInterface(&handle, &kFrontEnd, efi::InterfaceType::kNative, &front_end),
      Status::kSuccess);

  // The browser's own calls around the form list nothing.
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kFormOpen, kMemoryModules), Status::kSuccess);
  EXPECT_TRUE(ScriptedChoiceMenu::entries.empty());
  // Left without a choice: the form keeps what it showed, and the reference does not open it.
  ScriptedChoiceMenu::answer = Status::kUnsupported;
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanging, kMemoryModules), Status::kAborted);
  EXPECT_EQ(ScriptedChoiceMenu::title, s::kMemoryModuleList);
  const std::vector<efi::StringId> filled = {s::kDimmEntry2, s::kDimmEntry4};
  EXPECT_EQ(ScriptedChoiceMenu::entries, filled) << "the board's modules sit in A2 and B2";
  EXPECT_EQ(StringOf(list, s::kDimmEntry4, "en-US"), u"DIMM B2: KOVA DDR4 K32D8G, 8 GB");
  EXPECT_EQ(StringOf(list, s::kDimmSlotValue, "en-US"), u"-");
  // The second entry chosen: its module, in every language.
  ScriptedChoiceMenu::answer = Status::kSuccess;
  ScriptedChoiceMenu::choice = 1;
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanging, kMemoryModules), Status::kSuccess);
  for (const char* language : {"en-US", "ko-KR"}) {
    EXPECT_EQ(StringOf(list, s::kDimmSlotValue, language), u"DIMM B2");
    EXPECT_EQ(StringOf(list, s::kDimmModuleValue, language), u"KOVA DDR4 K32D8G");
    EXPECT_EQ(StringOf(list, s::kDimmSizeValue, language), u"8192 MB");
    EXPECT_EQ(StringOf(list, s::kDimmSpeedValue, language), u"DDR4-3200");
  }
  // A menu that fails for another reason is told as it is.
  ScriptedChoiceMenu::answer = Status::kOutOfResources;
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanging, kMemoryModules), Status::kOutOfResources);
  (void)firmware_.protocols().UninstallProtocolInterface(handle, &kFrontEnd, &front_end);
  board::UninstallSetupDriver();
}
}  // namespace
}  // namespace kova::test

namespace kova::test {
namespace {

int ProfileLaunches = 0;
Status EFIAPI LaunchProfiles(board::ProfileCallback callback) {
  ++ProfileLaunches;
  return callback ? Status::kSuccess : Status::kInvalidParameter;
}

TEST(BoardTools, TheToolListNamesTheProfilesAndChoosingThemOpensTheProfilePage) {
  TestFirmware firmware;
  ASSERT_EQ(board::InstallSetupDriver(BoardPackageList()), Status::kSuccess);
  const efi::HiiHandle list = board::SetupPackageList();
  ASSERT_EQ(board::PublishToolList(list), Status::kSuccess);
  constexpr efi::Guid kToolList = {0xD3E1A7C6, 0x5B2F, 0x4E88, {0x9A, 0x41, 0x7C, 0x0F, 0x2B, 0x6D, 0x8E, 0x15}};
  const auto tools = ReadVariable(u"SetupHandleList", kToolList);
  ASSERT_TRUE(tools.ok());
  ASSERT_EQ(tools->data.size(), 14u);
  uint64_t handle = 0;
  std::memcpy(&handle, tools->data.data() + 2, 8);
  EXPECT_EQ(tools->data[0], 1);
  EXPECT_EQ(handle, reinterpret_cast<uint64_t>(list));
  EXPECT_EQ(tools->data[10] | tools->data[11] << 8, board::strings::kProfileTool);
  EXPECT_EQ(StringOf(list, board::strings::kProfileTool, "en-US"), u"User Profiles (V.E. Doradar)");

  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanged, board::kProfileToolEntry), Status::kNotFound)
      << "no UI service";
  struct {
    void* earlier[8] = {};
    Status(EFIAPI* launch)(board::ProfileCallback) = LaunchProfiles;
  } service;
  efi::Handle handle_out = nullptr;
  constexpr efi::Guid kUiService = board::UiServiceProtocol::kGuid;
  ASSERT_EQ(
      firmware.protocols().InstallProtocolInterface(&handle_out, &kUiService, efi::InterfaceType::kNative, &service),
      Status::kSuccess);
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kFormOpen, board::kProfileToolEntry),
            Status::kSuccess);
  EXPECT_EQ(ProfileLaunches, 0);
  EXPECT_EQ(board::AnswerSetupCallback(list, efi::BrowserAction::kChanged, board::kProfileToolEntry), Status::kSuccess);
  EXPECT_EQ(ProfileLaunches, 1);
  board::UninstallSetupDriver();
}

}  // namespace
}  // namespace kova::test
