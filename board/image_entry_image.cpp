// The board's option ROM image runs the board.
#include "platform/runtime/image.h"
#include "board/rom_main.h"

namespace kova {

Status ImageEntry(efi::Handle, efi::SystemTable* table) { board::RomMain(*table); }

}  // namespace kova
