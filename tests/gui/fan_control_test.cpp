// The fans' profiles and what they program into the controller, over a register file that records every write.
#include "gui/fan/fan_control.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "gui/board/board_info.h"
#include "gui/fan/fan_registers.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

using gui::fan::FanCurve;

// Equality covers bank, register and value, so comparing whole vectors checks the order of the
// writes and that there are no others.
struct Write {
  uint8_t bank, reg, value;
  friend bool operator==(const Write&, const Write&) = default;
};
// Failed comparisons print through this. The casts keep uint8_t from printing as characters, and
// std::dec leaves the stream as the next write's bank needs it.
std::ostream& operator<<(std::ostream& out, const Write& w) {
  return out << int{w.bank} << ":" << std::hex << int{w.reg} << "=" << int{w.value} << std::dec;
}

// A controller whose registers hold what is written.
struct Registers {
  // With 256 registers in each bank, any 8-bit register number is in range and only the bank needs
  // checking.
  std::array<std::array<uint8_t, 256>, 3> banks{};
  // The log is not cleared between calls, so a test that compares all of it also shows that
  // InitFanControl wrote nothing.
  std::vector<Write> writes;
};
// The controller's functions receive no pointer to their owner, so they reach the current test's
// registers through this global.
Registers* TheRegisters = nullptr;

Status EFIAPI ReadRegister(uint8_t bank, uint8_t reg, uint8_t* value) {
  if (bank > 2 || value == nullptr) return Status::kInvalidParameter;
  *value = TheRegisters->banks[bank][reg];
  return Status::kSuccess;
}
// A refused write is neither stored nor logged.
Status EFIAPI WriteRegister(uint8_t bank, uint8_t reg, uint8_t value) {
  if (bank > 2) return Status::kInvalidParameter;
  TheRegisters->banks[bank][reg] = value;
  TheRegisters->writes.push_back({bank, reg, value});
  return Status::kSuccess;
}

// "Breeze" and "BreezeConfig" as the variable cache hands them out; either may be missing or short.
struct Cache {
  // Bytes 0 and 1 are the CPU fan's control and profile, 18 and 19 the chassis fan's, and 33 the
  // chassis fan's choice to stand still. A control of 0 is full speed, 2 is PWM and 3 is DC.
  std::optional<Bytes> breeze = Bytes(36, 0);
  std::optional<Bytes> config = Bytes(56, 0);
};
Cache* TheCache = nullptr;

// The view refers to the test's own bytes rather than a copy, so what ApplyFanMode stores can be
// read back from the cache.
std::optional<MutableByteView> FindCached(std::u16string_view name, const efi::Guid& guid) {
  if (guid != efi::kSetupVariableGuid) return std::nullopt;
  std::optional<Bytes>* bytes = name == u"Breeze"         ? &TheCache->breeze
                                : name == u"BreezeConfig" ? &TheCache->config
                                                          : nullptr;
  if (bytes == nullptr || !*bytes) return std::nullopt;
  return MutableByteView(**bytes);
}

// The board's defaults: rising Standard curves, Turbo 4-8 degrees earlier, Silent 5-7 later.
Bytes DefaultConfig() {
  // Four curves come first, nine bytes each: five temperatures, then four duties. Four groups of
  // five offsets in degrees follow, which makes 4 * 9 + 4 * 5 = 56 bytes.
  return {30, 40, 50, 60, 70, 51, 90,  140, 200, 30, 40, 50, 60, 70, 77,  110, 160, 210, 30,
          38, 46, 54, 62, 51, 80, 120, 180, 30,  38, 46, 54, 62, 77, 100, 140, 190, 4,   5,
          6,  7,  8,  4,  5,  6,  7,   8,   5,   5,  6,  6,  7,  5,  5,   6,   6,   7};
}

class FanControl : public ::testing::Test {
 protected:
  void SetUp() override {
    TheRegisters = &registers_;
    TheCache = &cache_;
    gui::SetBoardInfoSeams({FindCached, nullptr, nullptr});
    // The profiles belong to no object and outlive a test, so they are reset on both sides of each
    // one.
    gui::fan::ResetFanControl();
    controller_.read_register = ReadRegister;
    controller_.write_register = WriteRegister;
    ASSERT_EQ(InstallProtocol(&handle_, &controller_), Status::kSuccess);
  }
  // The lookup goes back to the engine's before TheCache is cleared; FindCached would otherwise
  // follow a null pointer.
  void TearDown() override {
    gui::SetBoardInfoSeams({gui::FindEngineCachedVariable, nullptr, nullptr});
    gui::fan::ResetFanControl();
    TheRegisters = nullptr;
    TheCache = nullptr;
  }
  uint8_t Bank0(uint8_t reg) const { return registers_.banks[0][reg]; }
  uint8_t Bank2(uint8_t reg) const { return registers_.banks[2][reg]; }

  TestFirmware firmware_;
  Registers registers_;
  Cache cache_;
  board::FanControllerProtocol controller_{};
  efi::Handle handle_ = nullptr;
};

// The low three bits count eighths of a unit per degree and the four above them whole units, so
// 0x7F is the largest value. For the last case, 39 units over 10 degrees are 31.2 eighths, kept as
// 31 or 0x1F.
TEST(FanSlope, WholeUnitsSitAboveEighths) {
  const struct {
    int64_t d0, d1, t0, t1;
    uint32_t slope;
  } cases[] = {
      {100, 150, 40, 50, 0x28},  // 50 units over 10 degrees: 5 whole units
      {100, 125, 40, 50, 0x14},  // 25 over 10: 2 and 4 eighths
      {0, 255, 30, 30, 0x7F},    // no degrees at all: the steepest slope
      {0, 255, 50, 40, 0x7F},    // falling temperatures
      {150, 100, 40, 50, 0},     // a falling duty is flat
      {51, 90, 30, 40, 0x1F},    // 3.9 units: 3 and 7 eighths
  };
  for (const auto& c : cases) EXPECT_EQ(gui::fan::EncodeSlope(c.d0, c.d1, c.t0, c.t1), c.slope) << c.d1 - c.d0;
}

// A hundred percent is 255 units, so one percent is 2.55 and becomes 3, while a single unit is
// 0.39 percent and becomes 0.
TEST(FanDuty, PercentAndUnitsRoundToTheNearestStep) {
  const struct {
    uint32_t percent, units;
  } to_units[] = {{0, 0}, {1, 3}, {10, 26}, {50, 128}, {60, 153}, {99, 252}, {100, 255}};
  for (const auto& c : to_units) EXPECT_EQ(gui::fan::PercentToUnits(c.percent), c.units) << c.percent;
  const struct {
    uint32_t units, percent;
  } to_percent[] = {{0, 0}, {1, 0}, {2, 1}, {51, 20}, {127, 50}, {128, 50}, {254, 100}, {255, 100}};
  for (const auto& c : to_percent) EXPECT_EQ(gui::fan::UnitsToPercent(c.units), c.percent) << c.units;
  // A percent stored on the Breeze page reads back as the same percent.
  for (uint32_t percent = 0; percent <= 100; ++percent) {
    // Rounding to a whole unit moves a value by at most half a unit, about 0.2 percent, so
    // rounding back finds the same percent.
    EXPECT_EQ(gui::fan::UnitsToPercent(gui::fan::PercentToUnits(percent)), percent);
  }
}

// The first temperature becomes the base and the last is capped at 75. Inner points crowded at 30
// spread downwards to 20, 25, 30; at zero there is no room below, so they spread upwards. Points
// may still coincide at the ends, as 20 and 20 or 75 and 75 do in the last case.
TEST(FanCurves, ManualTemperaturesKeepFiveDegreesApartUpToSeventyFive) {
  const struct {
    std::array<uint32_t, 5> before;
    uint32_t base;
    std::array<uint32_t, 5> after;
  } cases[] = {
      {{30, 30, 30, 30, 90}, 0, {0, 20, 25, 30, 75}},
      {{0, 40, 55, 70, 75}, 0, {0, 40, 55, 70, 75}},
      {{0, 0, 0, 0, 0}, 0, {0, 0, 5, 10, 15}},
      {{0, 10, 12, 80, 90}, 20, {20, 20, 25, 75, 75}},
  };
  for (const auto& c : cases) {
    FanCurve curve{c.before, {}};
    gui::fan::NormalizeFanCurve(curve, c.base);
    EXPECT_EQ(curve.t, c.after) << c.before[1];
  }
}

// Full speed needs no temperatures or slopes, only the full duty in 0x63 and zeros in three
// registers of bank 2. The control byte starts at 1 so that its change to 0 shows.
TEST_F(FanControl, FullSpeedOnTheCpuFanStartsAtFullDutyAndStoresControlZero) {
  cache_.breeze->at(0) = 1;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kFullSpeed, {}, gui::fan::kFixedDrive, 0);
  const std::vector<Write> expected = {{0, 0x60, 0x80}, {0, 0x63, 0xFF}, {2, 0x11, 0}, {2, 0x15, 0}, {2, 0x19, 0}};
  EXPECT_EQ(registers_.writes, expected);
  EXPECT_EQ(cache_.breeze->at(0), 0);
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kCpuFanId).mode, gui::fan::kFullSpeed);
}

TEST_F(FanControl, APresetOnTheCpuFanWritesTwoSlopesInTheControllersOrder) {
  cache_.config = DefaultConfig();
  cache_.breeze->at(0) = 1;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  // The second slope is stored as its increase over the first, in eighths: 165 units over 10
  // degrees are 132, less 31 gives 101 or 0x65, and with bit 7 set 0xE5. Register 0x11 of bank 2
  // is zeroed first and gets that value only after the temperatures, the duty and the first slope
  // are written.
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kStandard, {}, gui::fan::kFixedDrive, 0);
  // 51 at 30 degrees, 90 at 40 (3.875 a degree), full duty at 50 (16.5 a degree, 12.625 more).
  const std::vector<Write> expected = {
      {2, 0x11, 0},    {0, 0x60, 0x80}, {0, 0x61, 30},   {0, 0x62, 50},   {0, 0x63, 51},
      {0, 0x64, 0x1F}, {0, 0x65, 0},    {2, 0x10, 40},   {2, 0x13, 0},    {2, 0x11, 0xE5},
      {2, 0x15, 0},    {2, 0x19, 0},    {0, 0x15, 0x80}, {0, 0x0A, 0x80}, {0, 0x0A, 0},
  };
  EXPECT_EQ(registers_.writes, expected);
  EXPECT_EQ(cache_.breeze->at(0), 3) << "the CPU fan is driven as DC";
  EXPECT_EQ(cache_.breeze->at(1), 0);
}

// The cache's default configuration is all zeros, so every point of a preset lies at the same
// temperature. EncodeSlope answers 0x7F for a span of no degrees.
TEST_F(FanControl, ZeroedCurvesProgramTheSteepestSlopeInsteadOfDividingByZero) {
  cache_.breeze->at(0) = 1;
  cache_.breeze->at(18) = 2;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kSilent, {}, gui::fan::kFixedDrive, 0);
  EXPECT_EQ(Bank0(0x64), 0x7F);
  gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kTurbo, {}, gui::fan::kPwm, 0);
  EXPECT_EQ(Bank0(0x6C), 0x7F);
  EXPECT_EQ(Bank2(0x21), 0) << "the single-slope form has no bend";
}

// Registers take duties in units, the settings take percent. The first slope is 50 units over 10
// degrees, 0x28; the second is 80 over 10, 0x40; the bend at 50 degrees holds their difference,
// 0x18, with bit 7 set.
TEST_F(FanControl, ADraggedManualPointIsProgrammedAndStoredInPercent) {
  cache_.config = DefaultConfig();
  cache_.breeze->at(0) = 3;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  // Point 1 at 40 degrees and 100 units, point 2 50 units higher 10 degrees on, point 3 steeper still.
  const FanCurve curve{{0, 40, 50, 60, 75}, {51, 100, 150, 230, 255}};
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kManual, curve, gui::fan::kFixedDrive, 0);
  EXPECT_EQ(Bank0(0x61), 40);
  EXPECT_EQ(Bank0(0x62), 60);
  EXPECT_EQ(Bank0(0x63), 100);
  EXPECT_EQ(Bank0(0x64), 0x28);
  EXPECT_EQ(Bank2(0x10), 50);
  EXPECT_EQ(Bank2(0x11), 0x80 | (0x40 - 0x28));
  EXPECT_EQ(Bank0(0x60), 0x80);
  // The DC bytes of points 1 and 2, and point 3's.
  const Bytes& b = *cache_.breeze;
  // The duties are rounded percents: 100 units are 39.2, 150 are 58.8 and 230 are 90.2. The last
  // byte compared is the profile.
  EXPECT_EQ((std::array{b[11], b[13], b[7], b[9], b[5], b[6], b[1]}),
            (std::array<uint8_t, 7>{40, 39, 50, 59, 60, 90, 3}));
  // The working profile keeps the exact units. Taken back from the stored 39 percent, point 1
  // would be at 99 instead of 100.
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kCpuFanId).manual, curve);
}

// The first slope is 10 units a degree and the second only 1, but the bend can only add to a
// slope. The curve therefore runs straight from point 1 to point 3: 120 units over 30 degrees, or
// 4 a degree.
TEST_F(FanControl, AConcaveManualCurveBecomesOneStraightSegment) {
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  const FanCurve curve{{0, 40, 50, 70, 75}, {51, 100, 200, 220, 255}};
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kManual, curve, gui::fan::kFixedDrive, 0);
  EXPECT_EQ(Bank0(0x64), gui::fan::EncodeSlope(100, 220, 40, 70));
  EXPECT_EQ(Bank2(0x11), 0x80) << "no increment";
}

TEST_F(FanControl, TheChassisFanCanStandStillBelowItsFirstPoint) {
  cache_.breeze->at(18) = 2;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kChassisFanId).fan_off_available, 1);
  const FanCurve curve{{0, 35, 50, 65, 75}, {153, 160, 200, 240, 255}};
  gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kManual, curve, gui::fan::kPwm, 1);
  // Register 0x68 holds the temperature of point 1 when the fan may stop, and 0x80 when it may
  // not, as the second call shows.
  EXPECT_EQ(Bank0(0x68), 35);
  EXPECT_EQ(cache_.breeze->at(33), 1);
  EXPECT_EQ(cache_.breeze->at(18), 2);
  EXPECT_EQ(cache_.breeze->at(30), 35) << "the PWM byte of point 1";
  gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kManual, curve, gui::fan::kPwm, 0);
  EXPECT_EQ(Bank0(0x68), 0x80);
}

// Without usable calibration the minimum is 51 units (20 percent) for DC and 153 (60 percent) for
// PWM. A measured 30 percent is 76.5 units, rounded to 77, and counts only if its flag matches the
// drive: 2 goes with control 3, and 1 with control 2.
TEST_F(FanControl, MinimumDutiesComeFromTheCalibrationOfTheDriveInUse) {
  const struct {
    uint8_t control;
    std::optional<std::array<uint8_t, 2>> data;
    std::array<uint32_t, 2> flags;
    uint32_t cpu_minimum;
  } cases[] = {
      {3, std::nullopt, {0, 0}, 51},
      {2, std::nullopt, {0, 0}, 153},
      {3, std::array<uint8_t, 2>{30, 40}, {2, 2}, 77},
      {2, std::array<uint8_t, 2>{30, 40}, {1, 1}, 77},
      {2, std::array<uint8_t, 2>{30, 40}, {2, 2}, 153},  // measured as DC, driven by PWM
  };
  for (const auto& c : cases) {
    (void)DeleteVariable(u"FanCalibrateData", board::kFanCalibrationDataGuid);
    // The variable has just been deleted, so a case without data finds none, whatever an earlier
    // case stored.
    if (c.data) {
      ASSERT_EQ(WriteVariable(u"FanCalibrateData", board::kFanCalibrationDataGuid, 7, ByteView(*c.data)),
                Status::kSuccess);
    }
    ASSERT_EQ(WriteVariableAs(u"FanCalibrateFlag", efi::kSetupVariableGuid, 7, c.flags), Status::kSuccess);
    cache_.breeze->at(0) = c.control;
    ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
    const gui::fan::FanProfile& cpu = gui::fan::WorkingProfile(gui::fan::kCpuFanId);
    EXPECT_EQ(cpu.minimum_duty, c.cpu_minimum) << int{c.control};
    // The Manual curve starts at the minimum duty even though the stored settings are all zero.
    EXPECT_EQ(cpu.manual.d[0], c.cpu_minimum);
    EXPECT_EQ(cpu.drive_type, gui::fan::kFixedDrive);
  }
}

// A profile byte of 9 falls back to Standard. In the last case the control byte of 0 decides for
// full speed, although a profile byte of 0 on its own means Standard.
TEST_F(FanControl, MissingShortOrStrangeSettingsStillGiveUsableProfiles) {
  const struct {
    std::optional<Bytes> breeze, config;
    uint32_t cpu_mode;
  } cases[] = {
      {std::nullopt, std::nullopt, gui::fan::kFullSpeed},
      {Bytes{1, 9}, Bytes{30}, gui::fan::kStandard},  // a profile byte that names none
      {Bytes{1, 1, 0, 0, 0, 60}, std::nullopt, gui::fan::kSilent},
      {Bytes(36, 0), Bytes(56, 0), gui::fan::kFullSpeed},
  };
  for (const auto& c : cases) {
    cache_.breeze = c.breeze;
    cache_.config = c.config;
    ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
    const gui::fan::FanProfileRecord& profiles = gui::fan::WorkingProfiles();
    EXPECT_EQ(profiles.cpu.mode, c.cpu_mode);
    EXPECT_EQ(profiles.cpu.manual.t[4], 75u);
    EXPECT_EQ(firmware_.protocols().HandlesWith(gui::fan::kFanProfileGuid).size(), 1u)
        << "each set-up refreshes the one interface that the first installed";
    // A choice applied over them writes only the bytes that are there.
    const FanCurve curve{{0, 40, 50, 60, 75}, {51, 100, 150, 230, 255}};
    gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kManual, curve, gui::fan::kFixedDrive, 0);
    gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kManual, curve, gui::fan::kPwm, 1);
    if (c.breeze) {
      // Settings that are too short are not extended, and a missing variable is not created.
      EXPECT_EQ(cache_.breeze->size(), c.breeze->size());
    } else {
      EXPECT_FALSE(cache_.breeze.has_value());
    }
    // The controller is programmed even when there is no variable to store the choice in.
    EXPECT_EQ(Bank0(0x63), 100);
  }
}

// No controller is installed and TheRegisters is unset, so only the settings can change: byte 18
// becomes 3 for DC and byte 19 takes the profile.
TEST(FanControlWithoutController, ChoicesStillReachTheSettings) {
  TestFirmware firmware;
  Cache cache;
  TheCache = &cache;
  gui::SetBoardInfoSeams({FindCached, nullptr, nullptr});
  gui::fan::ResetFanControl();
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kTurbo, {}, gui::fan::kDc, 0);
  EXPECT_EQ(cache.breeze->at(18), 3);
  EXPECT_EQ(cache.breeze->at(19), gui::fan::kTurbo);
  // The cache is a local here, so the lookup and the pointer are put back before it goes out of
  // scope, as TearDown does for the fixture.
  gui::SetBoardInfoSeams({gui::FindEngineCachedVariable, nullptr, nullptr});
  gui::fan::ResetFanControl();
  TheCache = nullptr;
}

// Having no lookup at all differs from a lookup that finds no variable: here neither the
// registers, the working profiles nor the settings change.
TEST_F(FanControl, WithoutTheEnginesCacheAChoiceChangesNothing) {
  cache_.breeze->at(0) = 1;
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  const uint32_t mode = gui::fan::WorkingProfile(gui::fan::kCpuFanId).mode;
  // The lookup is removed only after InitFanControl, so the profiles are loaded from real settings
  // and there is a state to compare with.
  gui::SetBoardInfoSeams({nullptr, nullptr, nullptr});
  const FanCurve curve{{0, 40, 50, 60, 75}, {51, 100, 150, 230, 255}};
  gui::fan::ApplyFanMode(gui::fan::kCpuFanId, gui::fan::kFullSpeed, {}, gui::fan::kFixedDrive, 0);
  gui::fan::ApplyFanMode(gui::fan::kChassisFanId, gui::fan::kManual, curve, gui::fan::kPwm, 1);
  EXPECT_TRUE(registers_.writes.empty());
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kCpuFanId).mode, mode);
  EXPECT_NE(gui::fan::WorkingProfile(gui::fan::kChassisFanId).manual, curve);
  EXPECT_EQ(cache_.breeze->at(0), 1);
}

TEST_F(FanControl, TheChassisDefaultSwitchesTheBoardsDriveRegister) {
  SimulatedHardware& hardware = firmware_.hardware();
  hardware.SetMemory(board::kFanModeRegister, 0x21);
  hardware.SetMemory(board::kFanModeRegister2, 0x0F);
  ASSERT_EQ(gui::fan::InitFanControl(), Status::kSuccess);
  gui::fan::LoadDefaultFanProfile(gui::fan::kChassisFanId, gui::fan::kPwm);
  // PWM sets bit 3 of the first register (0x21 to 0x29) and clears bit 3 of the second (0x0F to
  // 0x07), leaving the other bits as they were. DC takes the first one back to 0x21.
  EXPECT_EQ(hardware.Read32(board::kFanModeRegister), 0x29u);
  EXPECT_EQ(hardware.Read32(board::kFanModeRegister2), 0x07u);
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kChassisFanId).drive_type, gui::fan::kPwm);
  gui::fan::LoadDefaultFanProfile(gui::fan::kChassisFanId, gui::fan::kDc);
  EXPECT_EQ(hardware.Read32(board::kFanModeRegister), 0x21u);
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kChassisFanId).drive_type, gui::fan::kDc);
  gui::fan::LoadDefaultFanProfile(gui::fan::kCpuFanId, gui::fan::kPwm);
  // With no calibration stored, the CPU fan's default takes the PWM minimum of 60 percent, 153
  // units.
  EXPECT_EQ(gui::fan::WorkingProfile(gui::fan::kCpuFanId).minimum_duty, 153u);
}

}  // namespace
}  // namespace kova::test
