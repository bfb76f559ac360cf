#pragma once
// Display widths of texts in the firmware's HII font, in the units of the string-width service: 19 for each text
// cell of 8 pixels, so a double-width character counts 38.

#include <cstdint>
#include <string_view>

#include "platform/efi/hii_package.h"

namespace kova::engine {

inline constexpr int kWidthUnitsPerCell = 19;
inline constexpr int kPixelsPerCell = 8;

// Each glyph's width is asked of the font once for the life of the driver; a character without a glyph is
// measured as a space.
int GetStringDisplayWidth(std::u16string_view text);

// The width of a string of a package list in cells; 0 for no string or one that cannot be fetched.
int GetStringColumns(efi::HiiHandle package_list, efi::StringId id);

// The same for the widest of its lines, which CR LF separates.
int GetMultiLineStringColumns(efi::HiiHandle package_list, efi::StringId id);

// Frees the glyph widths measured so far; the driver does so when it cleans up.
void ReleaseGlyphWidthCache();

}  // namespace kova::engine
