#pragma once
// The fans' profiles and their programming. The profiles are built from the settings being edited ("Breeze" and
// "BreezeConfig" in the variable cache) and the fans' calibration, published as the fan-profile interface, and
// programmed into the fan controller at once; a choice made on the fan page goes back into the cached "Breeze"
// bytes, which reach NVRAM with the next save.
//
// A byte that a variable lacks reads 0 and is never written, so a missing, short or zeroed variable still gives
// usable profiles.

#include <cstdint>

#include "common/status.h"
#include "gui/fan/fan_profile.h"

namespace kova::gui::fan {

// Builds the templates and the two working profiles from the settings and installs the fan-profile interface on a
// new handle.
Status InitFanControl();
// Stores a fan's choice into the cached "Breeze" bytes and programs the controller. The CPU fan is driven as DC
// whatever the type says; for the chassis fan 0 is DC and any other type PWM. Without the setup engine's variable
// cache nothing changes.
void ApplyFanMode(uint32_t fan_id, uint32_t mode, const FanCurve& curve, uint32_t drive_type, uint8_t fan_off);
// Copies the fan's template for the drive into its working profile; for the chassis fan also switches the board's
// drive register.
void LoadDefaultFanProfile(uint32_t fan_id, uint32_t drive_type);
// Keeps a manual curve's temperatures 5 degrees apart, from the base up to 75 degrees.
void NormalizeFanCurve(FanCurve& curve, uint32_t base);
// Programs one profile's curve of a mode: the CPU fan's, and the chassis fan's with its fan-off choice.
void ProgramFanProfile(const FanProfile& profile, uint32_t mode);
void ProgramFanProfileB(const FanProfile& profile, uint32_t mode, uint8_t fan_off);

// The working profile of a fan (the CPU fan's for an unknown id).
FanProfile& WorkingProfile(uint32_t fan_id);
const FanProfileRecord& WorkingProfiles();
// Back to the templates of a new driver (for tests and a new start).
void ResetFanControl();

// The cached "Breeze" bytes of each fan.
namespace breeze {
inline constexpr size_t kChassisOffset = 18;
inline constexpr size_t kControl = 0;  // 0 Full Speed, 1 drive by "SetupHWMFeatures", 2 PWM, 3 DC
inline constexpr size_t kProfile = 1;
inline constexpr size_t kPoint3Temperature = 5;
inline constexpr size_t kPoint3Duty = 6;
inline constexpr size_t kPoint2Temperature = 7;   // + 1 for PWM
inline constexpr size_t kPoint2Duty = 9;          // + 1 for PWM
inline constexpr size_t kPoint1Temperature = 11;  // + 1 for PWM
inline constexpr size_t kPoint1Duty = 13;         // + 1 for PWM
inline constexpr size_t kChassisFanOff = 33;
inline constexpr uint8_t kControlFullSpeed = 0;
inline constexpr uint8_t kControlPwm = 2;
inline constexpr uint8_t kControlDc = 3;
}  // namespace breeze

}  // namespace kova::gui::fan
