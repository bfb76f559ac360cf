#include "engine/startup/boot_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/efi/guids.h"
#include "tests/firmware/test_firmware.h"

namespace kova::engine {
namespace {

efi::BltPixel Grey(uint8_t value) { return {value, value, value, 0}; }

TEST(LogoScaling, TwoByTwoToFourByFourRepeatsTheLastRowAndColumn) {
  const std::vector<efi::BltPixel> source = {Grey(0), Grey(200), Grey(100), Grey(40)};
  std::vector<efi::BltPixel> target(16, efi::BltPixel{0, 0, 0, 0x77});
  ScaleImageBilinear(source, 2, 2, target, 4, 4);
  const uint8_t expected[4][4] = {{0, 100, 200, 200}, {50, 85, 120, 120}, {100, 70, 40, 40}, {100, 70, 40, 40}};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      EXPECT_NEAR(target[row * 4 + column].green, expected[row][column], 1) << row << "," << column;
      EXPECT_EQ(target[row * 4 + column].reserved, 0x77);
    }
  }
}

TEST(LogoScaling, AnyEmptySizeOrShortBufferDoesNothing) {
  const std::vector<efi::BltPixel> source(4, Grey(9));
  std::vector<efi::BltPixel> target(4, Grey(1));
  ScaleImageBilinear(source, 2, 2, target, 0, 2);
  ScaleImageBilinear(source, 2, 2, target, 2, 0);
  ScaleImageBilinear(source, 0, 2, target, 2, 2);
  ScaleImageBilinear(source, 2, 2, target, 4, 4);
  for (const efi::BltPixel& pixel : target) EXPECT_EQ(pixel, Grey(1));
}

TEST(DisplayMode, TheNativeSizeComesFromThePreferredTiming) {
  Bytes edid(128, 0);
  edid[24] = 0x02;
  edid[56] = 0x80;  // 1920 = 0x780
  edid[58] = 0x70;
  edid[59] = 0x38;  // 1080 = 0x438
  edid[61] = 0x40;
  EXPECT_EQ(NativeSizeFromEdid(edid), (DisplaySize{1920, 1080}));
  edid[24] = 0;
  EXPECT_EQ(NativeSizeFromEdid(edid), std::nullopt);
  edid[24] = 0x02;
  edid.resize(127);
  EXPECT_EQ(NativeSizeFromEdid(edid), std::nullopt);
}

std::vector<const char*> SetupSteps;

TEST(GraphicalSetupEntry, TheHotKeyPollStopsAndTheVersionLineIsWrittenBeforeSetupRuns) {
  test::TestFirmware firmware;
  const BootScreenSeams saved = GetBootScreenSeams();
  BootScreenSeams seams;
  seams.stop_post_key_timer = [] { SetupSteps.push_back("stop poll"); };
  seams.refresh_version_line = [] { SetupSteps.push_back("version line"); };
  seams.start_graphical_setup = [](efi::Handle, efi::SystemTable*) {
    SetupSteps.push_back(SetupSessionActive ? "setup in session" : "setup outside a session");
    return Status::kAborted;
  };
  SetBootScreenSeams(seams);
  SetupSteps.clear();
  EXPECT_EQ(RunGraphicalSetup(), Status::kAborted);
  EXPECT_FALSE(SetupSessionActive);
  const std::vector<const char*> expected = {"stop poll", "version line", "setup in session"};
  ASSERT_EQ(SetupSteps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_STREQ(SetupSteps[i], expected[i]);

  SetupSteps.clear();
  EXPECT_EQ(RunGraphicalSetupWith([] {
              SetupSteps.push_back("session");
              return Status::kSuccess;
            }),
            Status::kSuccess);
  ASSERT_EQ(SetupSteps.size(), 3u);
  EXPECT_STREQ(SetupSteps[0], "stop poll");
  EXPECT_STREQ(SetupSteps[2], "session");
  SetBootScreenSeams({});
  EXPECT_EQ(RunGraphicalSetup(), Status::kNotFound);
  SetBootScreenSeams(saved);
}

// An EDID whose preferred timing is the monitor's native size.
Bytes NativeEdid(uint32_t width, uint32_t height) {
  Bytes edid(128, 0);
  edid[24] = 0x02;
  edid[56] = static_cast<uint8_t>(width);
  edid[58] = static_cast<uint8_t>((width >> 4) & 0xF0);
  edid[59] = static_cast<uint8_t>(height);
  edid[61] = static_cast<uint8_t>((height >> 4) & 0xF0);
  return edid;
}

TEST(DisplayMode, TheMonitorsNativeModeThenItsRatioThenTheStandardMode) {
  constexpr efi::Guid kPasswordRecordGuid = {
      0xC811FA38, 0x42C8, 0x4579, {0xA9, 0xBB, 0x60, 0xE9, 0x4E, 0xDD, 0xFB, 0x34}};
  // The display's modes are those of the machine's standard VGA device, which starts at 1280 x 800.
  const struct {
    std::optional<DisplaySize> native;  // none: no EDID Active on the display
    uint8_t quiet_boot;
    DisplaySize chosen;
  } cases[] = {
      {DisplaySize{1920, 1080}, 2, {1920, 1080}},
      {DisplaySize{2560, 2048}, 2, {1280, 1024}},  // no such mode: the last one of its ratio
      {DisplaySize{1234, 567}, 2, {1024, 768}},    // nor of its ratio
      {std::nullopt, 2, {1024, 768}},
      {std::nullopt, 0, {1024, 768}},
      {DisplaySize{1920, 1080}, 1, {1280, 800}},  // not in the native mode: the screen is only blanked
  };
  for (const auto& c : cases) {
    test::TestFirmware firmware;
    Bytes edid = c.native ? NativeEdid(c.native->width, c.native->height) : Bytes();
    efi::EdidActiveProtocol active{static_cast<uint32_t>(edid.size()), edid.data()};
    if (c.native) {
      efi::Handle handle = firmware.display().handle();
      ASSERT_EQ(firmware.protocols().InstallProtocolInterface(&handle, &efi::EdidActiveProtocol::kGuid,
                                                              efi::InterfaceType::kNative, &active),
                Status::kSuccess);
    }
    Bytes record(81, 0);
    record[80] = c.quiet_boot;
    firmware.variables().Put(u"ZELBRWSetup", kPasswordRecordGuid, efi::kVariableBootServiceAccess, record);
    SelectDisplayModeFromEdid();
    EXPECT_EQ((DisplaySize{firmware.display().width(), firmware.display().height()}), c.chosen)
        << c.chosen.width << " x " << c.chosen.height;
  }
}

}  // namespace
}  // namespace kova::engine
