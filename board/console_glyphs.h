#pragma once
// The console glyphs of the languages that the firmware's own text font lacks: a package list with one simple-font
// package, drawn from the CJK font at build time, which the board registers so that the text-mode POST screen and
// its boxes can show Chinese, Japanese and Korean texts in their cells (two cells for a wide glyph).

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::board {

// The firmware file that holds the package list, named by the package list's GUID.
inline constexpr efi::Guid kConsoleGlyphsFileGuid = {
    0x7378A907, 0xE5EC, 0x4962, {0x86, 0x1D, 0x5E, 0x51, 0x7F, 0x6A, 0x6A, 0x30}};

// True when the list is whole: its header's length within the bytes, and every simple-font package holding exactly
// the glyphs that its counts announce.
bool IsConsoleGlyphList(ByteView package_list);

// Registers the glyphs of `package_list` with the HII database; EFI_VOLUME_CORRUPTED for a list that is not whole.
Status InstallConsoleGlyphs(ByteView package_list);
// Finds the package list in the firmware volumes and registers it.
Status InstallConsoleGlyphs();

}  // namespace kova::board
