#pragma once
// Decoding of encoded images (PNG, BMP, JPEG) into 32-bit bitmaps. The data comes from outside (files on any volume,
// packages, firmware files), so sizes are checked before anything is allocated, and a damaged or oversized image
// gives no bitmap.

#include <functional>
#include <optional>

#include "SkBitmap.h"
#include "common/bytes.h"

namespace kova::toolkit {

// Larger images are refused: nothing the setup shows comes near it.
inline constexpr int32_t kMaxImageSide = 4096;

// A decoder that others register (the JPEG decoder, for one): it answers whether the data is its kind, and decodes.
struct ImageDecoder {
  std::function<bool(ByteView)> accepts;
  std::function<std::optional<SkBitmap>(ByteView)> decode;
};
void RegisterImageDecoder(ImageDecoder decoder);

// Tries the registered decoders in their order, then PNG, then BMP.
std::optional<SkBitmap> DecodeImage(ByteView data);

// The checks that the BMP decoder needs before it may see a header from outside.
bool IsSaneBmpHeader(ByteView data);

}  // namespace kova::toolkit
