#pragma once
// The register writers of the fan controller: each turns a curve into the controller's start temperature, start
// duty, slopes and bend, writes them in the controller's order and commits them. Fan n is 1 for the CPU fan and 2
// for the chassis fan. Without the controller nothing is written.

#include <cstdint>

#include "platform/board/fan_controller.h"

namespace kova::gui::fan {

// The steepest slope the controller takes.
inline constexpr uint8_t kSteepestSlope = 0x7F;

// Duty units per degree as the controller reads them: whole units above the lowest three bits, eighths in them. A
// rise over no degrees (or a falling temperature) is the steepest slope; a falling duty is flat.
uint32_t EncodeSlope(int64_t duty_from, int64_t duty_to, int64_t temperature_from, int64_t temperature_to);

// Full speed.
void FanCtlSetupRegisters(board::FanControllerProtocol* controller, int n);
// Two slopes: d0 at t0 rising to d1 at t1, then to full duty at t2.
void FanCtlWriteCurveA(board::FanControllerProtocol* controller, int n, uint32_t t0, uint32_t t1, uint32_t t2,
                       uint32_t d0, uint32_t d1);
// One slope: d0 at t0 rising to full duty at t1.
void FanCtlWriteCurveB(board::FanControllerProtocol* controller, int n, uint32_t t0, uint32_t t1, uint32_t d0);
// A manual curve through its three inner points. A concave one (a steeper first segment) becomes one straight
// segment from point 1 to point 3.
void ProgramFanCurve(board::FanControllerProtocol* controller, int n, uint32_t d3, uint32_t t3, uint32_t d2,
                     uint32_t t2, uint32_t d1, uint32_t t1);

}  // namespace kova::gui::fan
