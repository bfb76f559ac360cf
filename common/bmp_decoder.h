#pragma once
// Uncompressed BMP files (1, 4, 8, 24 and 32 bits per pixel) into 32-bit pixels. The file comes from outside:
// the header, the colour table, the pixel data and every row are checked against the file's size first.

#include <cstdint>
#include <span>

#include "common/bytes.h"
#include "common/result.h"

namespace kova {

// Images of this many pixels or more are refused.
inline constexpr uint64_t kMaxDecodedPixels = uint64_t{1} << 30;

struct BmpLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t bits_per_pixel = 0;
  size_t pixel_offset = 0;
  size_t row_bytes = 0;
  ByteView colour_table;  // 4 bytes per entry: blue, green, red, reserved

  uint64_t pixel_count() const { return uint64_t{width} * height; }
};

// The layout of a file that can be decoded; kUnsupported for anything else.
Result<BmpLayout> ReadBmpLayout(ByteView file);

// Writes width x height pixels, top row first: blue, green and red in the low three bytes of each word, the top byte
// kept. `pixels` must hold pixel_count() words.
void DecodeBmp(ByteView file, const BmpLayout& layout, std::span<uint32_t> pixels);

}  // namespace kova
