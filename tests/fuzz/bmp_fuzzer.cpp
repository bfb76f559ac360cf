// BMP logos as a firmware volume or a provider hands them over: the layout is read and, when accepted, the pixels
// are decoded into a buffer of exactly the size that the layout names.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/bmp_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView file(data, size);
  const kova::Result<kova::BmpLayout> layout = kova::ReadBmpLayout(file);
  if (!layout) return 0;
  if (layout->pixel_offset + layout->row_bytes * layout->height > size) __builtin_trap();
  // Large but valid sizes say nothing more about the reads; keep the runs fast.
  if (layout->pixel_count() > (1u << 22)) return 0;
  std::vector<uint32_t> pixels(layout->pixel_count());
  kova::DecodeBmp(file, *layout, pixels);
  return 0;
}
