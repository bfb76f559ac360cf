#pragma once
// What the image's entry point leaves for the rest of the image: the handle and tables it was started with. Each
// image (the driver, the board's option ROM) supplies ImageEntry, which runs once relocations and static
// constructors are done.

#include "platform/efi/system_table.h"

namespace kova {

efi::Status ImageEntry(efi::Handle image, efi::SystemTable* table);

// Ends the image when the C or C++ runtime cannot go on (memory exhausted in new, a pure virtual call): the reason
// goes to the console, and the processor halts.
[[noreturn]] void FatalError(const char* reason);

}  // namespace kova

namespace kova::efi {

Handle ImageHandle();
SystemTable* System();
BootServices* Boot();

}  // namespace kova::efi
