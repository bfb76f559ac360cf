#pragma once
// The driver's stand-in start: draws a frame at once (no screen is connected yet), then offers operation 0 of the
// front end, which draws the frame again on the screen when the board calls it. Each frame's hash goes to the
// debug port, so a test can match it with the host's.

#include "platform/efi/system_table.h"

namespace kova::test::probe {

Status StartProbe(efi::Handle image, efi::SystemTable* table);

}  // namespace kova::test::probe
