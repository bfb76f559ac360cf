/*
 * Tests the BMP and JPEG decoders against image files with known pixels and against small streams
 * built in memory. Both decoders work in two steps: a first pass reads the headers and refuses
 * unsupported forms, and a second fills a pixel buffer that the caller has sized from the first.
 * The file tests compare whole pictures channel by channel, while the built streams isolate one
 * rule each, such as row padding, table grouping or restart markers. The last tests call the JPEG
 * building blocks directly: Huffman table expansion, the inverse transform and colour conversion.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/bmp_decoder.h"
#include "common/jpeg_decoder.h"

namespace kova {
namespace {

// A file that cannot be opened comes back as empty bytes, not as an error, so a wrong image
// directory shows up later as a failed decode.
Bytes ReadImage(const std::string& name) {
  std::ifstream file(std::string(KOVA_TEST_IMAGES) + "/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The largest difference of any channel between decoded pixels and packed RGB bytes.
int LargestDifference(const std::vector<uint32_t>& pixels, uint32_t row_length, const Bytes& rgb, uint32_t width,
                      uint32_t height) {
  int largest = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      // Decoded rows lie row_length pixels apart, which may exceed the width (48 for a JPEG 37
      // wide), while the reference rows are packed at three bytes a pixel. Red sits in bits 16 to
      // 23 and is the first reference byte. The reference must hold width x height x 3 bytes,
      // since nothing here checks its size.
      const uint32_t p = pixels[y * row_length + x];
      const uint8_t* want = &rgb[(size_t{y} * width + x) * 3];
      largest = std::max({largest, std::abs(static_cast<int>(p >> 16 & 0xFF) - want[0]),
                          std::abs(static_cast<int>(p >> 8 & 0xFF) - want[1]),
                          std::abs(static_cast<int>(p & 0xFF) - want[2])});
    }
  }
  return largest;
}

// Runs both steps of the decoder. A refused layout fails the test and gives an empty vector, and
// then layout_out is left as it was.
std::vector<uint32_t> DecodeBmpFile(const Bytes& file, BmpLayout* layout_out = nullptr) {
  Result<BmpLayout> layout = ReadBmpLayout(file);
  EXPECT_TRUE(layout.ok());
  if (!layout) return {};
  // The top byte starts as 0xAB so that a test can tell whether the decoder writes it.
  std::vector<uint32_t> pixels(layout->pixel_count(), 0xAB000000);
  DecodeBmp(file, *layout, pixels);
  if (layout_out != nullptr) *layout_out = *layout;
  return pixels;
}

TEST(BmpDecoder, FilesOfOtherProgramsDecodeExactly) {
  // The width of 37 makes every row need padding to a multiple of four bytes: 111 bytes become 112
  // at 24 bits, 37 become 40 at 8 bits, 19 become 20 at 4 bits and 5 become 8 at 1 bit.
  const struct {
    const char* file;
    const char* pixels;
  } cases[] = {
      {"rgb24.bmp", "src.rgb"}, {"bmp4.bmp", "src.rgb"},  // a 124-byte header: the table follows it
      {"pal1.bmp", "pal1.rgb"}, {"pal4.bmp", "pal4.rgb"}, {"pal8.bmp", "pal8.rgb"},
  };
  for (const auto& c : cases) {
    BmpLayout layout;
    const std::vector<uint32_t> pixels = DecodeBmpFile(ReadImage(c.file), &layout);
    // The size is asserted first because the comparison below indexes both buffers by 37 and 21.
    ASSERT_EQ(layout.width, 37u) << c.file;
    ASSERT_EQ(layout.height, 21u);
    EXPECT_EQ(LargestDifference(pixels, 37, ReadImage(c.pixels), 37, 21), 0) << c.file;
    EXPECT_EQ(pixels[0] >> 24, 0xABu) << "the reserved byte is kept";
  }
}

// Builds the 14-byte file header and the 40-byte info header and nothing after them, so the caller
// appends the colour table and the rows. Fields not set here stay 0, among them the number of
// colours, which then means a full table: 2, 16 or 256 entries for 1, 4 or 8 bits.
Bytes BmpHeader(uint32_t width, uint32_t height, uint16_t bits, uint32_t compression, uint32_t pixel_offset) {
  Bytes file(54, 0);
  file[0] = 'B';
  file[1] = 'M';
  StoreUnaligned(&file[10], pixel_offset);
  StoreUnaligned(&file[14], uint32_t{40});
  StoreUnaligned(&file[18], width);
  StoreUnaligned(&file[22], height);
  StoreUnaligned(&file[26], uint16_t{1});
  StoreUnaligned(&file[28], bits);
  StoreUnaligned(&file[30], compression);
  return file;
}

TEST(BmpDecoder, RowsBitsAndNibblesBeyondTheWidthAreIgnored) {
  // 1 bit, width 10: two bytes of bits padded to four; a 4-bit row of odd width ignores the last low nibble.
  Bytes one = BmpHeader(10, 1, 1, 0, 62);
  // Entries are blue, green, red and a reserved byte: 0 is black and 1 is white. Two entries of
  // four bytes put the pixels at 54 + 8 = 62.
  const uint8_t table[8] = {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0};
  one.insert(one.end(), table, table + 8);
  // The highest bit is the leftmost pixel. The first byte gives one white and seven black pixels,
  // the second gives black for pixel 8 and white for pixel 9. Its six remaining bits and the two
  // padding bytes are ones, so reading too far would show.
  const uint8_t row[4] = {0b10000000, 0b01111111, 0xFF, 0xFF};
  one.insert(one.end(), row, row + 4);
  const std::vector<uint32_t> bits = DecodeBmpFile(one);
  ASSERT_EQ(bits.size(), 10u);
  EXPECT_EQ(bits[0] & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(bits[1] & 0xFFFFFF, 0u);
  EXPECT_EQ(bits[8] & 0xFFFFFF, 0u);
  EXPECT_EQ(bits[9] & 0xFFFFFF, 0xFFFFFFu);

  Bytes four = BmpHeader(3, 1, 4, 0, 54 + 64);
  four.resize(54 + 64, 0);
  four[54 + 4 * 2 + 2] = 0x80;  // entry 2 is red
  // The high nibble comes first, so the indices are 0, 2 and 2; the F after them lies beyond the
  // width of 3.
  const uint8_t pixels[4] = {0x02, 0x2F, 0, 0};
  four.insert(four.end(), pixels, pixels + 4);
  const std::vector<uint32_t> nibbles = DecodeBmpFile(four);
  ASSERT_EQ(nibbles.size(), 3u);
  EXPECT_EQ(nibbles[1] & 0xFFFFFF, 0x800000u);
  EXPECT_EQ(nibbles[2] & 0xFFFFFF, 0x800000u);
}

TEST(BmpDecoder, DamagedAndUnsupportedFilesAreRefused) {
  Bytes truncated = ReadImage("rgb24.bmp");
  truncated.resize(truncated.size() - 1);
  Bytes huge = BmpHeader(1 << 15, 1 << 15, 24, 0, 54);
  // In 32 bits this product wraps to 1, so the file would pass for a single pixel if the count
  // were not taken in a wider type.
  Bytes overflowing = BmpHeader(0xFFFFFFFF, 0xFFFFFFFF, 32, 0, 54);
  Bytes short_table = BmpHeader(1, 1, 8, 0, 54);  // 256 entries promised, none there
  short_table.resize(60, 0);
  Bytes offset_outside = BmpHeader(1, 1, 24, 0, 0xFFFFFFF0);
  offset_outside.resize(60, 0);
  Bytes small_header = BmpHeader(1, 1, 24, 0, 54);
  // Apart from this size of 12 the file is complete: 54 bytes of headers and one row of 3 bytes
  // padded to 4. The refusal can thus come only from the header size.
  StoreUnaligned(&small_header[14], uint32_t{12});
  small_header.resize(58, 0);
  const struct {
    const char* what;
    Bytes file;
  } cases[] = {
      {"not BM", Bytes{'P', 'K', 3, 4}},
      {"compressed", ReadImage("rle8.bmp")},
      {"16 bits", BmpHeader(1, 1, 16, 0, 54)},
      {"zero width", BmpHeader(0, 5, 24, 0, 54)},
      {"2^30 pixels", huge},
      {"width x height past 32 bits", overflowing},
      {"rows past the end", truncated},
      {"colour table past the end", short_table},
      {"pixel offset past the end", offset_outside},
      {"header too small", small_header},
      {"only a header", Bytes(truncated.begin(), truncated.begin() + 20)},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadBmpLayout(c.file).status(), Status::kUnsupported) << c.what;
}

// Scans the markers and then decodes, and leaves the status of the last step that ran. A failed
// scan returns no pixels, but a failed decode still returns the buffer, so callers must look at
// the status and not at the size.
std::vector<uint32_t> DecodeJpegFile(const Bytes& file, const JpegOptions& options, Status* status,
                                     JpegStream* out = nullptr) {
  Result<JpegStream> stream = ScanJpegMarkers(file, options);
  *status = stream.status();
  if (!stream) return {};
  // The buffer has the padded size, not that of the picture, because the decoder is given whole
  // blocks' worth of room at the right and lower edges.
  std::vector<uint32_t> pixels(size_t{stream->padded_width()} * stream->padded_height());
  *status = DecodeJpeg(*stream, pixels, stream->padded_width(), stream->padded_height());
  if (out != nullptr) *out = *stream;
  return pixels;
}

TEST(JpegDecoder, FilesOfOtherProgramsDecodeCloseToTheirSource) {
  const Bytes source = ReadImage("src.rgb");
  for (const char* name : {"j444.jpg", "j420.jpg"}) {
    Status status;
    JpegStream stream;
    const std::vector<uint32_t> pixels = DecodeJpegFile(ReadImage(name), {.require_jfif = true}, &status, &stream);
    ASSERT_EQ(status, Status::kSuccess) << name;
    EXPECT_EQ(stream.width, 37);
    // Both files pad to multiples of 16, so 37 becomes 48 and 21 becomes 32. This holds for the
    // 4:4:4 file too, although its own 8-pixel units would end at 40 and 24.
    EXPECT_EQ(stream.padded_width(), 48u);
    EXPECT_EQ(stream.padded_height(), 32u);
    // JPEG loses detail, so the pixels may differ from the source by up to 24 in a channel; the
    // BMP test asks for 0.
    EXPECT_LE(LargestDifference(pixels, 48, source, 37, 21), 24) << name;
  }
}

TEST(JpegDecoder, OtherFormsAreRefused) {
  Bytes truncated = ReadImage("j420.jpg");
  truncated.resize(truncated.size() / 2);
  Bytes no_jfif = ReadImage("j444.jpg");
  // The identifier starts at byte 6, after the start marker, the APP0 marker and the segment
  // length, two bytes each.
  no_jfif[6] = 'X';  // "JFIF" becomes "XFIF"
  Bytes no_end = ReadImage("j444.jpg");
  ASSERT_GT(no_end.size(), 2u);
  no_end.erase(no_end.end() - 2, no_end.end());  // the entropy data whole, the EOI marker gone
  const struct {
    const char* what;
    Bytes file;
    JpegOptions options;
  } cases[] = {
      {"progressive", ReadImage("prog.jpg"), {}},
      {"4:2:2", ReadImage("j422.jpg"), {}},
      {"not a JPEG", Bytes{'B', 'M', 0, 0}, {}},
      {"no JFIF where one is required", no_jfif, {.require_jfif = true}},
      {"no EOI where one is required", no_end, {.require_end_of_image = true}},
      {"empty", Bytes{}, {}},
  };
  for (const auto& c : cases) {
    Status status;
    DecodeJpegFile(c.file, c.options, &status);
    EXPECT_EQ(status, Status::kUnsupported) << c.what;
  }
  Status status;
  DecodeJpegFile(no_jfif, {}, &status);
  EXPECT_EQ(status, Status::kSuccess) << "the logo decoder does not ask for JFIF";
  DecodeJpegFile(no_end, {}, &status);
  EXPECT_EQ(status, Status::kSuccess) << "the logo decoder does not ask for EOI";
  DecodeJpegFile(truncated, {}, &status);
  EXPECT_TRUE(IsError(status)) << "data that runs out fails the decode";
}

// How a hand-made stream groups its tables into segments: the number of tables in each DQT segment (of the tables
// 0, 1, then 0 again) and in each DHT segment (DC 0, DC 1, AC 0, AC 1, then DC 0 again).
struct TableSegments {
  std::vector<int> quantisation = {1, 1};
  std::vector<int> huffman = {1, 1, 1, 1};
};

// A hand-made 16 x 8 4:4:4 stream of two MCUs whose luminance DC difference is +7 each, one restart interval apart:
// each DC table maps code 0 to size 0 and code 1 to size 4; each AC table code 0 to the end of block.
Bytes TwoMcuStream(bool restart, const TableSegments& tables = {}) {
  Bytes out = {0xFF, 0xD8};
  // The length field is stored high byte first and counts its own two bytes but not the marker: a
  // single quantisation table of 65 bytes is announced as 67.
  const auto segment = [&](uint8_t marker, Bytes body) {
    out.insert(out.end(),
               {0xFF, marker, static_cast<uint8_t>((body.size() + 2) >> 8), static_cast<uint8_t>(body.size() + 2)});
    out.insert(out.end(), body.begin(), body.end());
  };
  const uint8_t quantisation_ids[] = {0, 1, 0};
  size_t next = 0;
  for (const int count : tables.quantisation) {
    Bytes body;
    for (int i = 0; i < count; ++i) {
      // One byte of precision and table number, then 64 steps, all 8. Equal steps make the zigzag
      // order irrelevant.
      Bytes q(65, 8);
      // The index runs on across segments, so the grouping changes only where a segment ends and
      // never the order of the tables.
      q[0] = quantisation_ids[next++ % std::size(quantisation_ids)];
      body.insert(body.end(), q.begin(), q.end());
    }
    segment(0xDB, body);
  }
  const uint8_t huffman_ids[] = {0x00, 0x01, 0x10, 0x11, 0x00};
  next = 0;
  for (const int count : tables.huffman) {
    Bytes body;
    for (int i = 0; i < count; ++i) {
      const uint8_t id = huffman_ids[next++ % std::size(huffman_ids)];
      Bytes h(17, 0);
      h[0] = id;
      h[1] = 2;  // two codes of length 1
      // The upper half of the id tells DC tables (0) from AC tables (1). A DC symbol is the number
      // of bits that follow, here 0 or 4; the AC symbol 0 ends the block.
      if (id < 0x10) {
        h.insert(h.end(), {0x00, 0x04});
      } else {
        h.insert(h.end(), {0x00, 0x01});
      }
      body.insert(body.end(), h.begin(), h.end());
    }
    segment(0xC4, body);
  }
  // Baseline frame: 8-bit samples, height 8, width 16, three components sampled 1 x 1. The first
  // uses quantisation table 0 and the other two use table 1.
  segment(0xC0, {8, 0, 8, 0, 16, 3, 1, 0x11, 0, 2, 0x11, 1, 3, 0x11, 1});
  // An interval of one MCU, which is why a restart marker has to stand between the two MCUs below.
  if (restart) segment(0xDD, {0, 1});
  segment(0xDA, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
  // Y: "1" "0111" (+7) "0" (EOB); Cb and Cr: "00" "00"; padded with ones: 1011 1000 0001 1111
  const Bytes mcu = {0b10111000, 0b00011111};
  out.insert(out.end(), mcu.begin(), mcu.end());
  if (restart) out.insert(out.end(), {0xFF, 0xD0});
  out.insert(out.end(), mcu.begin(), mcu.end());
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

TEST(JpegDecoder, TablesComeInOneSegmentOrOneSegmentEach) {
  // Quantisation tables pass as one segment of two or two segments of one; Huffman tables as one
  // segment of four or four of one. Two segments of two carry all four Huffman tables and are
  // still refused, so the grouping decides and not a missing table.
  const struct {
    const char* what;
    TableSegments tables;
    Status expected;
  } cases[] = {
      {"one table to a segment", {{1, 1}, {1, 1, 1, 1}}, Status::kSuccess},
      {"both quantisation tables in one segment", {{2}, {1, 1, 1, 1}}, Status::kSuccess},
      {"all four Huffman tables in one segment", {{1, 1}, {4}}, Status::kSuccess},
      {"three quantisation segments", {{1, 1, 1}, {1, 1, 1, 1}}, Status::kUnsupported},
      {"two Huffman segments of two tables", {{1, 1}, {2, 2}}, Status::kUnsupported},
      {"three Huffman segments", {{1, 1}, {2, 1, 1}}, Status::kUnsupported},
      {"five Huffman segments", {{1, 1}, {1, 1, 1, 1, 1}}, Status::kUnsupported},
  };
  // The logo's rules and the toolkit's (but for JFIF, which the hand-made stream lacks) take the same arrangements.
  const JpegOptions strict{.allow_restart_intervals = false, .require_end_of_image = true};
  for (const auto& c : cases) {
    for (const JpegOptions& options : {JpegOptions{}, strict}) {
      Status status;
      DecodeJpegFile(TwoMcuStream(false, c.tables), options, &status);
      EXPECT_EQ(status, c.expected) << c.what;
    }
  }
}

TEST(JpegDecoder, ARestartResetsThePredictors) {
  Status status;
  const std::vector<uint32_t> restarted = DecodeJpegFile(TwoMcuStream(true), {}, &status);
  ASSERT_EQ(status, Status::kSuccess);
  // Pixel 8 is the first of the second MCU, as each MCU is 8 pixels wide. The two MCUs hold the
  // same bits, so they match only if the marker is skipped and the DC prediction starts again from
  // zero.
  EXPECT_EQ(restarted[0], restarted[8]) << "both MCUs have the same colour";
  const std::vector<uint32_t> running = DecodeJpegFile(TwoMcuStream(false), {}, &status);
  ASSERT_EQ(status, Status::kSuccess);
  EXPECT_NE(running[0], running[8]) << "without a restart the second difference adds up";
  EXPECT_EQ(running[0], restarted[0]);

  // The stream that decoded above is refused once the options rule out restart intervals.
  DecodeJpegFile(TwoMcuStream(true), {.allow_restart_intervals = false}, &status);
  EXPECT_EQ(status, Status::kUnsupported);
}

TEST(JpegDecoder, HuffmanTablesExpandToCanonicalCodes) {
  // The id, then 16 counts, one for each code length: one code of 2 bits, five of 3 bits and one
  // each of 4 to 9 bits, twelve in all. The symbols 0 to 11 follow.
  Bytes table = {0x00, 0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
  for (uint8_t s = 0; s < 12; ++s) table.push_back(s);
  JpegHuffmanTable expanded{};
  ASSERT_EQ(BuildJpegHuffmanTable(expanded, table), 36u);
  // Each code becomes three entries: length, code, symbol. Codes count up and shift left when the
  // length grows: 00 is followed by (0 + 1) << 1 = 010, and 110 by 1110. Twelve codes make the 36
  // entries returned.
  const uint16_t first[] = {2, 0b00, 0, 3, 0b010, 1, 3, 0b011, 2, 3, 0b100, 3, 3, 0b101, 4, 3, 0b110, 5, 4, 0b1110, 6};
  for (size_t i = 0; i < std::size(first); ++i) EXPECT_EQ(expanded[i], first[i]) << i;
  // The list ends with a length of 17, one more than the longest code of 16 bits, so the table
  // needs room for this entry beyond the 36.
  EXPECT_EQ(expanded[36], 17);

  Bytes too_many = {0x00, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3};  // three codes of length 1
  EXPECT_FALSE(BuildJpegHuffmanTable(expanded, too_many));
  // Four codes of two bits are announced but only one symbol follows.
  Bytes short_symbols = {0x00, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  EXPECT_FALSE(BuildJpegHuffmanTable(expanded, short_symbols));
  // Ten entries hold three codes, and the table has twelve.
  std::array<uint16_t, 10> small{};
  EXPECT_FALSE(BuildJpegHuffmanTable(small, table)) << "no room";
}

TEST(JpegDecoder, InverseTransformMatchesTheFormula) {
  const int16_t cases[][8] = {
      {800, 0, 0, 0, 0, 0, 0, 0},
      {0, 400, 0, 0, 0, 0, 0, 0},
      {100, -50, 30, 0, 20, 0, -10, 5},
      {0, 0, 0, 0, 0, 0, 0, 300},
  };
  for (const auto& c : cases) {
    int16_t values[8];
    // The transform overwrites its input, and the formula below still needs the original
    // coefficients.
    std::copy(std::begin(c), std::end(c), values);
    JpegIdct8x8(values, 1);
    for (int n = 0; n < 8; ++n) {
      double exact = 0;
      for (int k = 0; k < 8; ++k) {
        // The eight-point inverse cosine transform in floating point. For the first case each
        // output is 800 / (2 * sqrt 2), about 283; the tolerance of 3 leaves room for integer
        // rounding.
        exact += (k == 0 ? 1 / std::sqrt(2.0) : 1.0) / 2 * c[k] * std::cos((2 * n + 1) * k * M_PI / 16);
      }
      EXPECT_NEAR(values[n], exact, 3) << n;
    }
  }
}

TEST(JpegDecoder, ColourConversionKeepsItsConstants) {
  // Chroma is centred on 0 here, not on 128. The expected red of 181 is above the 1.402 * 127 =
  // 178 of the usual formula, so replacing the converter's constants with the textbook ones breaks
  // this test.
  EXPECT_EQ(JpegYCbCrToRgb(0, 0, 127), 181u << 16);
  EXPECT_EQ(JpegYCbCrToRgb(128, 0, 0), 0x808080u);
  // Red and blue would pass 255 and are clamped, while green drops from 255 to 0x78 = 120.
  EXPECT_EQ(JpegYCbCrToRgb(255, 127, 127), 0xFF78FFu);
}

}  // namespace
}  // namespace kova
