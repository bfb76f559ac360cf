#pragma once
// One frame drawn with Skia from fonts and a picture held in memory: Latin, Cyrillic and CJK text, a decoded PNG,
// gradients and a blurred shadow. The driver draws it under the firmware and a host program draws it too; the two
// must agree to the pixel.

#include <cstdint>

#include "SkBitmap.h"

namespace kova::test::probe {

inline constexpr int kFrameWidth = 1024;
inline constexpr int kFrameHeight = 768;

// False when the assets cannot be read or the frame's memory cannot be had.
bool DrawFrame(SkBitmap& frame);

// FNV-1a over the frame's pixels, row by row, as B, G, R, A bytes.
uint64_t FrameHash(const SkBitmap& frame);

}  // namespace kova::test::probe
