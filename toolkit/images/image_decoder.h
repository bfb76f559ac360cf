#pragma once
// Decoding of encoded images (PNG, BMP, JPEG) into 32-bit bitmaps. The data comes from outside (files on any volume,
// packages, firmware files), so sizes are checked before anything is allocated, and a damaged or oversized image
// gives no bitmap.

#include <optional>

#include "SkBitmap.h"
#include "common/bytes.h"

namespace kova::toolkit {

// Larger images are refused: nothing the setup shows comes near it.
inline constexpr int32_t kMaxImageSide = 4096;

// The decoder that the factory picks for data by its first bytes: PNG (its signature), BMP ("BM"), baseline JPEG
// (FF D8 FF); anything else goes to the BMP decoder, which refuses it.
enum class ImageFormat { kPng, kBmp, kJpeg };
ImageFormat ImageDecoderFactory(ByteView data);

// Decodes with the decoder that the factory picks. JPEG files are taken in the one form the toolkit shows: JFIF,
// 8-bit baseline, three components, 4:4:4 or 4:2:0, no restart intervals.
std::optional<SkBitmap> DecodeImage(ByteView data);

// The checks that the BMP decoder needs before it may see a header from outside.
bool IsSaneBmpHeader(ByteView data);

}  // namespace kova::toolkit
