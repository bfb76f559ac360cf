#pragma once
// The POST logo and badges as block-transfer pixels: BMP and baseline JPEG files from firmware volumes and
// providers, decoded by the common decoders into a buffer that the caller owns.

#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/graphics_output.h"
#include "platform/pool.h"

namespace kova::post {

struct BltImage {
  PoolBuffer pixels;  // width x height BltPixels, rows top to bottom (a JPEG's may hold padding rows below)
  uint32_t width = 0;
  uint32_t height = 0;

  const efi::BltPixel* data() const { return reinterpret_cast<const efi::BltPixel*>(pixels.data()); }
};

// kUnsupported for a file that is no decodable BMP, kOutOfResources when the pixels find no memory.
Result<BltImage> ConvertBmpToBlt(ByteView image);
// kUnsupported for a stream that is no baseline JPEG of the accepted form or is damaged.
Result<BltImage> DecodeJpegToBlt(ByteView image);

// The same into the caller's buffer of width x height pixels. A buffer that is too small gets kBufferTooSmall and
// the size in bytes it needs in `needed`.
Status ConvertBmpToBlt(ByteView image, MutableByteView buffer, size_t* needed, uint32_t* width, uint32_t* height);
Status DecodeJpegToBlt(ByteView image, MutableByteView buffer, size_t* needed, uint32_t* width, uint32_t* height);

}  // namespace kova::post
