#pragma once
// The image's start: its entry point relocates the image, records the firmware's tables (platform/firmware.h),
// runs the static constructors and then calls ImageEntry, which each image (the driver, the board's option ROM)
// supplies once.

#include "platform/efi/system_table.h"

namespace kova {

Status ImageEntry(efi::Handle image, efi::SystemTable* table);

// Ends the image when the C or C++ runtime cannot go on (memory exhausted in new, a pure virtual call): the reason
// goes to the console, and the processor halts.
[[noreturn]] void FatalError(const char* reason);

}  // namespace kova
