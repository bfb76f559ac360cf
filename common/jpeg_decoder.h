#pragma once
// A compact decoder for the one form of JPEG that logos and setup images use: 8-bit baseline, three components,
// 4:4:4 or 4:2:0 sampling, two quantisation tables and four Huffman tables. The POST logo and the toolkit's images
// both decode through it; each decode keeps its own state, and every read is bounded by the data.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes.h"
#include "common/result.h"

namespace kova {

struct JpegOptions {
  bool require_jfif = false;            // the toolkit takes only files with a JFIF APP0
  bool allow_restart_intervals = true;  // the toolkit refuses files with a DRI segment
  bool require_end_of_image = false;    // the toolkit takes only files whose EOI marker is there
};

// An expanded Huffman table: (code length, code, symbol) triples in the order of the table's symbols, then a 17.
inline constexpr size_t kMaxHuffmanSymbols = 256;
using JpegHuffmanTable = std::array<uint16_t, kMaxHuffmanSymbols * 3 + 1>;

// Expands a DHT table (its class/id byte, 16 counts, the symbols) into canonical codes. Returns the number of values
// written before the 17 (3 per symbol), or nothing when the table runs past its bytes, holds more symbols than
// the destination has room for, or its counts make no prefix code.
std::optional<size_t> BuildJpegHuffmanTable(std::span<uint16_t> destination, ByteView table);

// The 8-point inverse DCT in place over values[0], values[stride], ..., values[7 * stride], in 14-bit fixed point.
void JpegIdct8x8(int16_t* values, size_t stride);

// One pixel from level-shifted luminance and centred chrominance: R << 16 | G << 8 | B, each clamped to 0-255.
uint32_t JpegYCbCrToRgb(int16_t y, int16_t cb, int16_t cr);

enum class JpegSampling { k444, k420 };

// A stream that the marker scan accepted, with its tables.
struct JpegStream {
  uint16_t width = 0;
  uint16_t height = 0;
  JpegSampling sampling = JpegSampling::k444;
  uint16_t restart_interval = 0;
  std::array<std::array<uint8_t, 64>, 2> quantisation{};  // luminance, chrominance; zig-zag order
  // Huffman tables by class and id: luminance DC, chrominance DC, luminance AC, chrominance AC.
  std::array<JpegHuffmanTable, 4> huffman{};
  ByteView entropy;  // from the first byte after the scan header to the end of the data

  // The sizes raised to multiples of 16, which the decode writes whole MCUs into.
  uint32_t padded_width() const { return (uint32_t{width} + 15) / 16 * 16; }
  uint32_t padded_height() const { return (uint32_t{height} + 15) / 16 * 16; }
};

// Walks the segments and builds the tables; kUnsupported for a stream of any other form.
Result<JpegStream> ScanJpegMarkers(ByteView data, const JpegOptions& options = {});

// Decodes into `pixels`, a buffer of rows `row_length` words long; pixels outside row_length x rows are not
// written. Each word gets R << 16 | G << 8 | B, its top byte kept. Entropy data that is damaged or runs out fails
// the decode with kCompromisedData.
Status DecodeJpeg(const JpegStream& stream, std::span<uint32_t> pixels, uint32_t row_length, uint32_t rows);

}  // namespace kova
