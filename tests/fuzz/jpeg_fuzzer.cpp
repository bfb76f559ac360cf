// JPEG logos and setup images: the marker scan with both sets of options, and the decode of what it accepts into
// a buffer of the padded size.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const kova::ByteView file(data, size);
  (void)kova::ScanJpegMarkers(file, {.require_jfif = true, .allow_restart_intervals = false});
  const kova::Result<kova::JpegStream> stream = kova::ScanJpegMarkers(file);
  if (!stream) return 0;
  if (stream->entropy.data() < data || stream->entropy.data() + stream->entropy.size() > data + size) {
    __builtin_trap();
  }
  const uint64_t pixels = uint64_t{stream->padded_width()} * stream->padded_height();
  if (pixels > (1u << 20)) return 0;
  std::vector<uint32_t> out(pixels);
  (void)kova::DecodeJpeg(*stream, out, stream->padded_width(), stream->padded_height());
  // A buffer narrower than the picture is written only where it reaches.
  std::vector<uint32_t> narrow(64);
  (void)kova::DecodeJpeg(*stream, narrow, 8, 8);
  return 0;
}
