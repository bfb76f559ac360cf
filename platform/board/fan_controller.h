#pragma once
// The fan controller of the board and the two signals around it. The controller's registers lie in banks (0 and
// 2); the setup reads and writes them one byte at a time and knows nothing of the chip behind them. Only the
// members that the setup calls are named.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"
#include "platform/efi/guids.h"

namespace kova::board {

struct FanControllerProtocol {
  static constexpr efi::Guid kGuid = {0x6903637D, 0xEDB3, 0x4B98, {0xA0, 0xC3, 0xD4, 0xAC, 0x7E, 0x87, 0x8B, 0xC3}};

  uint64_t reserved[4];
  Status(EFIAPI* read_register)(uint8_t bank, uint8_t reg, uint8_t* value);
  Status(EFIAPI* write_register)(uint8_t bank, uint8_t reg, uint8_t value);
};
static_assert(offsetof(FanControllerProtocol, read_register) == 32);
static_assert(offsetof(FanControllerProtocol, write_register) == 40);

// Installed (with no interface record) on a new handle to ask the board to measure its fans again: it writes the
// lowest duty at which each fan still turns to "FanCalibrateData" and how it drove it to "FanCalibrateFlag".
inline constexpr efi::Guid kFanCalibrationRequestGuid = {
    0x11E1E16E, 0x6536, 0x45B2, {0xB4, 0xBD, 0x1B, 0xD9, 0x2C, 0x05, 0x16, 0xDC}};

// "FanCalibrateData" lives under this GUID; "FanCalibrateFlag" under the "Setup" GUID.
inline constexpr efi::Guid kFanCalibrationDataGuid = {
    0x948343AC, 0xA700, 0x4FAB, {0x91, 0xC1, 0xAC, 0x27, 0xC1, 0x6A, 0x0C, 0xC3}};

// "FanCalibrateFlag", for each fan: how it was calibrated.
enum class FanCalibration : uint32_t { kNone = 0, kPwm = 1, kDc = 2 };

// The board register pair that selects the chassis fan's drive: bit 3 of the first set is PWM, clear is DC; the
// second's bit 3 is cleared for PWM.
inline constexpr uint64_t kFanModeRegister = 0xFEC30000;
inline constexpr uint64_t kFanModeRegister2 = 0xFEC30008;
inline constexpr uint32_t kFanModePwmBit = 1u << 3;

// The controller's registers that the setup programs, for fan n (0 the CPU fan, 1 the chassis fan).
namespace fan_register {
// Bank 0.
inline constexpr uint8_t Control(int n) { return static_cast<uint8_t>(0x60 + 8 * n); }
inline constexpr uint8_t StartTemperature(int n) { return static_cast<uint8_t>(0x61 + 8 * n); }
inline constexpr uint8_t FullTemperature(int n) { return static_cast<uint8_t>(0x62 + 8 * n); }
inline constexpr uint8_t StartDuty(int n) { return static_cast<uint8_t>(0x63 + 8 * n); }
inline constexpr uint8_t Slope(int n) { return static_cast<uint8_t>(0x64 + 8 * n); }
inline constexpr uint8_t SlopeHigh(int n) { return static_cast<uint8_t>(0x65 + 8 * n); }
inline constexpr uint8_t Commit(int n) { return static_cast<uint8_t>(0x15 + n); }
inline constexpr uint8_t kLatch = 0x0A;
// Bank 2.
inline constexpr uint8_t BendTemperature(int n) { return static_cast<uint8_t>(0x10 + 16 * n); }
inline constexpr uint8_t SecondSlope(int n) { return static_cast<uint8_t>(0x11 + 16 * n); }
inline constexpr uint8_t BendReserved(int n) { return static_cast<uint8_t>(0x13 + 16 * n); }
inline constexpr uint8_t ThirdSlope(int n) { return static_cast<uint8_t>(0x15 + 16 * n); }
inline constexpr uint8_t FourthSlope(int n) { return static_cast<uint8_t>(0x19 + 16 * n); }
// Control: the curve is in charge (0x80); Start duty at 0xFF: full speed.
inline constexpr uint8_t kCurveMode = 0x80;
inline constexpr uint8_t kSecondSlopeOn = 0x80;
}  // namespace fan_register

}  // namespace kova::board
