#pragma once
// A fan's profile: what it follows and how it is driven. The two working profiles (CPU fan, then chassis fan) are
// the record of the fan-profile interface that other modules read, so the layout is exact.

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::gui::fan {

// The fans, by the ids that pages and the board information use.
inline constexpr uint32_t kCpuFanId = 14;
inline constexpr uint32_t kChassisFanId = 15;
inline constexpr size_t kFanCount = 2;

// The profiles a fan can follow (the numbers are stored).
enum FanMode : uint32_t { kStandard = 0, kSilent = 1, kTurbo = 2, kManual = 3, kFullSpeed = 4 };
inline constexpr uint32_t kModeCount = 5;

// How a fan is driven; the CPU fan's profiles carry kFixedDrive (no switch, driven as DC).
enum DriveType : uint32_t { kDc = 0, kPwm = 1, kFixedDrive = 2 };

inline constexpr uint32_t kFullDuty = 255;
inline constexpr uint32_t kManualTopTemperature = 75;

// Five points (temperature in degrees Celsius, duty in controller units 0-255).
struct FanCurve {
  std::array<uint32_t, 5> t{};
  std::array<uint32_t, 5> d{};
  friend bool operator==(const FanCurve&, const FanCurve&) = default;
};
static_assert(sizeof(FanCurve) == 40);

struct FanProfile {
  uint32_t fan_id = 0;
  uint32_t mode = kStandard;
  uint32_t drive_type = kDc;
  uint8_t fan_off_available = 0;
  uint8_t fan_off = 0;
  uint8_t reserved[2] = {};
  FanCurve standard;
  FanCurve turbo;
  FanCurve silent;
  FanCurve full_speed;
  FanCurve manual;
  uint32_t base_temperature = 0;
  uint32_t minimum_duty = 0;

  // The curve of a mode (Full Speed for an unknown one).
  FanCurve& CurveOf(uint32_t m);
  const FanCurve& CurveOf(uint32_t m) const;
};
static_assert(sizeof(FanProfile) == 224);
static_assert(offsetof(FanProfile, fan_off) == 13 && offsetof(FanProfile, standard) == 16);
static_assert(offsetof(FanProfile, manual) == 176 && offsetof(FanProfile, minimum_duty) == 220);

// The flat curve of Full Speed.
inline constexpr FanCurve kFullSpeedCurve = {{100, 100, 100, 100, 255}, {255, 255, 255, 255, 255}};

// The fan-profile interface: the two working profiles, CPU fan first.
inline constexpr efi::Guid kFanProfileGuid = {
    0x668A01C6, 0x3A88, 0x4C0A, {0x91, 0x52, 0xA1, 0xB8, 0x3F, 0xB8, 0x41, 0x96}};
struct FanProfileRecord {
  static constexpr efi::Guid kGuid = kFanProfileGuid;
  FanProfile cpu;
  FanProfile chassis;
};
static_assert(sizeof(FanProfileRecord) == 448);

// Duty conversions of the settings (percent) and the controller (units), single precision and truncated.
uint32_t PercentToUnits(uint32_t percent);
uint32_t UnitsToPercent(uint32_t units);

}  // namespace kova::gui::fan
