// Images as the toolkit's image cache hands them to the decoder factory: files from any volume, package images and
// firmware files. The factory picks a decoder by the first bytes; whatever comes back is a bitmap within the size
// limit, with every pixel readable.
#include <cstddef>
#include <cstdint>

#include "toolkit/images/image_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView file(data, size);
  (void)kova::toolkit::ImageDecoderFactory(file);
  const std::optional<SkBitmap> bitmap = kova::toolkit::DecodeImage(file);
  if (!bitmap) return 0;
  if (bitmap->width() <= 0 || bitmap->height() <= 0 || bitmap->width() > kova::toolkit::kMaxImageSide ||
      bitmap->height() > kova::toolkit::kMaxImageSide || bitmap->getPixels() == nullptr) {
    __builtin_trap();
  }
  // The last pixel of each row, read where the compiler cannot drop the reads: the sanitizers see a short buffer.
  static volatile uint32_t last_pixels = 0;
  for (int y = 0; y < bitmap->height(); ++y) last_pixels = last_pixels + *bitmap->getAddr32(bitmap->width() - 1, y);
  return 0;
}
