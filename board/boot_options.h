#pragma once
// The board's part in the boot options: it starts the Driver#### options before the power-on flow, and removes the
// firmware's own setup program from the boot options (the firmware adds it again on every start).

#include "common/status.h"

namespace kova::board {

// Loads and starts every active Driver#### in DriverOrder; reconnects the devices when one asks for it. Options
// that do not parse or do not load are logged and skipped.
void StartDriverOptions();

// Deletes the firmware's setup option and takes its number out of BootOrder.
void RemoveFirmwareSetupOption();

}  // namespace kova::board
