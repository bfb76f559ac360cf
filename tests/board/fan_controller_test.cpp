// The board's fan controller: registers that hold what is written, fans that turn as the programmed curve says,
// and the calibration that a request of the setup starts.
#include "board/fan_controller.h"

#include <gtest/gtest.h>

#include "board/board_information.h"
#include "board/defaults_images.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

class FanController : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(board::InstallFanController(), Status::kSuccess);
    controller_ = LocateProtocol<board::FanControllerProtocol>();
    ASSERT_NE(controller_, nullptr);
  }
  void TearDown() override { board::UninstallFanController(); }
  void Write(uint8_t bank, uint8_t reg, uint8_t value) {
    ASSERT_EQ(controller_->write_register(bank, reg, value), Status::kSuccess);
  }

  TestFirmware firmware_;
  board::FanControllerProtocol* controller_ = nullptr;
};

TEST_F(FanController, RegistersHoldWhatIsWrittenInTheirOwnBank) {
  Write(0, 0x63, 0xFF);
  Write(2, 0x63, 0x12);
  uint8_t value = 0;
  ASSERT_EQ(controller_->read_register(0, 0x63, &value), Status::kSuccess);
  EXPECT_EQ(value, 0xFF);
  ASSERT_EQ(controller_->read_register(2, 0x63, &value), Status::kSuccess);
  EXPECT_EQ(value, 0x12);
  EXPECT_EQ(controller_->write_register(1, 0x63, 1), Status::kInvalidParameter);
  EXPECT_EQ(controller_->read_register(0, 0x63, nullptr), Status::kInvalidParameter);
  EXPECT_NE(firmware_.hardware().debug_log().find("fan register 0:63 = FF"), std::string::npos);
}

TEST_F(FanController, AFanFollowsItsProgrammedCurve) {
  EXPECT_FALSE(board::ProgrammedFanDuty(0, 50)) << "nothing programmed yet";
  // 100 units from 40 degrees, 5 units a degree to the bend at 50, 8 a degree after it, held from 60.
  Write(0, 0x60, 0x80);
  Write(0, 0x61, 40);
  Write(0, 0x62, 60);
  Write(0, 0x63, 100);
  Write(0, 0x64, 0x28);
  Write(2, 0x10, 50);
  Write(2, 0x11, 0x80 | 0x18);
  const struct {
    int32_t degrees;
    uint32_t duty;
  } cases[] = {{20, 100}, {40, 100}, {45, 125}, {50, 150}, {55, 190}, {60, 230}, {90, 230}};
  for (const auto& c : cases) EXPECT_EQ(board::ProgrammedFanDuty(0, c.degrees), c.duty) << c.degrees;
  // Full speed, and the chassis fan standing still below 35 degrees.
  Write(0, 0x63, 0xFF);
  EXPECT_EQ(board::ProgrammedFanDuty(0, 20), 255u);
  Write(0, 0x68, 35);
  Write(0, 0x6B, 120);
  EXPECT_EQ(board::ProgrammedFanDuty(1, 30), 0u);
  EXPECT_EQ(board::ProgrammedFanDuty(1, 36), 120u);
  EXPECT_EQ(board::FanSpeedAtDuty(0, 255), 2600);
  EXPECT_EQ(board::FanSpeedAtDuty(0, 30), 0) << "below the stall duty";
}

TEST_F(FanController, TheMonitorReadsTheSpeedOfTheProgrammedCurve) {
  ASSERT_EQ(board::InstallBoardInformation(), Status::kSuccess);
  board::PinReading(board::sensor::kCpuTemperature, 500);
  Write(0, 0x60, 0x80);
  Write(0, 0x63, 0xFF);
  const int32_t rpm = board::ReadFanSpeed(board::sensor::kCpuFan);
  EXPECT_NEAR(rpm, 2600, 20);
  board::PinReading(board::sensor::kCpuFan, 777);
  EXPECT_EQ(board::ReadFanSpeed(board::sensor::kCpuFan), 777);
  board::UninstallBoardInformation();
}

TEST_F(FanController, ACalibrationRequestMeasuresBothFans) {
  ASSERT_EQ(WriteVariable(u"Breeze", efi::kSetupVariableGuid, 7, ByteView(Bytes(36, 0))), Status::kSuccess);
  efi::Handle handle = nullptr;
  ASSERT_EQ(GetBootServices()->install_protocol_interface(&handle, &board::kFanCalibrationRequestGuid,
                                                          efi::InterfaceType::kNative, nullptr),
            Status::kSuccess);
  auto data = ReadVariable(u"FanCalibrateData", board::kFanCalibrationDataGuid);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->data, (Bytes{24, 28}));
  auto flags = ReadVariableAs<std::array<uint32_t, 2>>(u"FanCalibrateFlag", efi::kSetupVariableGuid);
  ASSERT_TRUE(flags);
  EXPECT_EQ(*flags, (std::array<uint32_t, 2>{2, 2}));
}

TEST(FanSettings, ANewMachineGetsTheBoardsRisingCurvesAndAnOldOneKeepsItsOwn) {
  TestFirmware firmware;
  ASSERT_EQ(board::SeedFanSettings(), Status::kSuccess);
  auto config = ReadVariable(u"BreezeConfig", efi::kSetupVariableGuid);
  auto breeze = ReadVariable(u"Breeze", efi::kSetupVariableGuid);
  ASSERT_TRUE(config && breeze);
  ASSERT_EQ(config->data.size(), 56u);
  ASSERT_EQ(breeze->data.size(), 36u);
  // Each Standard curve's five temperatures rise.
  for (size_t curve = 0; curve < 4; ++curve) {
    for (size_t k = 1; k < 5; ++k) EXPECT_GT(config->data[9 * curve + k], config->data[9 * curve + k - 1]) << curve;
  }
  EXPECT_EQ(breeze->data[0], 1) << "the CPU fan's control: by the board's features";
  const Bytes own(36, 7);
  ASSERT_EQ(WriteVariable(u"Breeze", efi::kSetupVariableGuid, 7, ByteView(own)), Status::kSuccess);
  ASSERT_EQ(board::SeedFanSettings(), Status::kSuccess);
  EXPECT_EQ(ReadVariable(u"Breeze", efi::kSetupVariableGuid)->data, own);
  EXPECT_FALSE(board::StandardDefaultOf(u"NoSuchVariable", efi::kSetupVariableGuid));
}

}  // namespace
}  // namespace kova::test
