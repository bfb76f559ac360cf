#pragma once
// The reference board's option ROM: it publishes our firmware volume, dispatches its drivers, connects the devices
// and hands over to the front end's power-on flow. It never returns to the firmware.

#include "platform/efi/system_table.h"

namespace kova::board {

[[noreturn]] void RomMain(efi::SystemTable& table);

}  // namespace kova::board
