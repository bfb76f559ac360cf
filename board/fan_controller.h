#pragma once
// The board's fan controller: two fans whose speed follows the curve programmed into the controller's registers
// (`platform/board/fan_controller.h`), and the calibration that measures the lowest duty at which each fan still
// turns when the setup asks for it. Each register write goes to the board's log, so that a test sees what the
// setup programmed.

#include <cstdint>
#include <optional>

#include "common/status.h"

namespace kova::board {

Status InstallFanController();
void UninstallFanController();

// A register as the controller holds it (0 for a bank that it lacks).
uint8_t FanRegister(uint8_t bank, uint8_t reg);
// The duty (0-255) that fan n (0 CPU, 1 chassis) runs at, at a temperature in degrees; none while its curve was
// never programmed.
std::optional<uint32_t> ProgrammedFanDuty(int n, int32_t degrees);
// The fan's speed in RPM at a duty: below the duty at which it stalls it stands still.
int32_t FanSpeedAtDuty(int n, uint32_t duty);

}  // namespace kova::board
