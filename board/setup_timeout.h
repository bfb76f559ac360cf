#pragma once
// The setup timeout across starts. The firmware underneath this board rewrites "Timeout" (to 0) at every start,
// before the board runs, so the value that the user saved in setup would be lost and the hot keys would never get
// their wait. The board keeps its own copy: at start it puts the saved value back, or removes "Timeout" when the
// user never saved one (the flow then waits 10 s and writes 10); after every save in setup it copies the value.

#include "common/status.h"

namespace kova::board {

// Puts the user's timeout back; before anything else sets variables for this start.
Status RestoreSetupTimeout();
// Copies "Timeout" after each save of setup's settings.
Status WatchSetupTimeout();
// The copy, from "Timeout" as it stands (none when it is absent).
void KeepSetupTimeout();

}  // namespace kova::board
