#pragma once
// One line of text drawn by the firmware's HII font into a bitmap, for the graphic text of the POST screen.

#include <cstdint>
#include <string_view>

#include "common/result.h"
#include "platform/efi/graphics_output.h"
#include "platform/pool.h"

namespace kova::engine {

struct RenderedString {
  uint32_t width = 0;   // also the pixels of each row
  uint32_t height = 0;  // the line height of the font
  PoolBuffer pixels;    // width x height Graphics Output pixels
};

Result<RenderedString> RenderStringToBitmap(std::u16string_view text, efi::BltPixel foreground,
                                            efi::BltPixel background);

}  // namespace kova::engine
