#pragma once
// Mirrors the driver's status-code reports to the board's log: its debug strings (the network client's trace) as
// they are, and its error codes as numbers. The firmware's own reporting still gets every report.

#include "common/status.h"

namespace kova::board {

// Takes the report entry's place in the firmware's Status Code Runtime interface; undone when boot services end.
Status InstallStatusCodeLog();

void RemoveStatusCodeLog();

}  // namespace kova::board
