#include "common/jpeg_decoder.h"

#include <algorithm>

#include "common/byte_reader.h"

namespace kova {
namespace {

// Natural position -> zig-zag index.
constexpr std::array<uint8_t, 64> kDezigzag = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

constexpr size_t kLuminanceDc = 0;
constexpr size_t kChrominanceDc = 1;
constexpr size_t kLuminanceAc = 2;
constexpr size_t kChrominanceAc = 3;

int32_t Multiply(int32_t value, int32_t constant) { return (value * constant) >> 14; }

// Lee's recursive split for 2 and 4 points; the constants are 1 / (2 cos a) in 14-bit fixed point.
void Idct2(int32_t a, int32_t b, int32_t out[2]) {
  const int32_t odd = Multiply(b, 11585);
  out[0] = a + odd;
  out[1] = a - odd;
}

void Idct4(const int32_t in[4], int32_t out[4]) {
  int32_t even[2];
  int32_t odd[2];
  Idct2(in[0], in[2], even);
  Idct2(in[1], in[1] + in[3], odd);
  odd[0] = Multiply(odd[0], 8867);
  odd[1] = Multiply(odd[1], 21407);
  out[0] = even[0] + odd[0];
  out[3] = even[0] - odd[0];
  out[1] = even[1] + odd[1];
  out[2] = even[1] - odd[1];
}

struct Huffman {
  // Canonical decoding by length: the first code of each length, and the index of its first symbol.
  std::array<int32_t, 17> first_code{};
  std::array<int32_t, 17> count{};
  std::array<int32_t, 17> first_index{};
  std::array<uint8_t, kMaxHuffmanSymbols> symbols{};
};

Huffman PrepareHuffman(const JpegHuffmanTable& table) {
  Huffman h;
  h.first_code.fill(-1);
  for (size_t i = 0, index = 0; i + 2 < table.size() && table[i] != 17; i += 3, ++index) {
    const uint16_t length = table[i];
    if (h.count[length] == 0) {
      h.first_code[length] = table[i + 1];
      h.first_index[length] = static_cast<int32_t>(index);
    }
    ++h.count[length];
    h.symbols[index] = static_cast<uint8_t>(table[i + 2]);
  }
  return h;
}

class BitReader {
 public:
  explicit BitReader(ByteView data) : data_(data) {}

  // One bit, or nothing when the data ran out.
  std::optional<int> Bit() {
    if (bits_left_ == 0) {
      const auto byte = NextByte();
      if (!byte) return std::nullopt;
      current_ = *byte;
      bits_left_ = 8;
    }
    --bits_left_;
    return (current_ >> bits_left_) & 1;
  }

  std::optional<int32_t> Bits(int count) {
    int32_t value = 0;
    for (int i = 0; i < count; ++i) {
      const auto bit = Bit();
      if (!bit) return std::nullopt;
      value = value << 1 | *bit;
    }
    return value;
  }

  // At a restart: drop the rest of the byte and step over the marker.
  void Restart() {
    bits_left_ = 0;
    if (position_ + 1 < data_.size() && data_[position_] == 0xFF && data_[position_ + 1] >= 0xD0 &&
        data_[position_ + 1] <= 0xD7) {
      position_ += 2;
    }
  }

 private:
  std::optional<uint8_t> NextByte() {
    if (position_ >= data_.size()) return std::nullopt;
    const uint8_t byte = data_[position_++];
    if (byte != 0xFF) return byte;
    if (position_ >= data_.size()) return std::nullopt;
    if (data_[position_] == 0x00) {
      ++position_;
      return 0xFF;
    }
    // A marker inside the data is stepped over.
    ++position_;
    return NextByte();
  }

  ByteView data_;
  size_t position_ = 0;
  uint8_t current_ = 0;
  int bits_left_ = 0;
};

class Decoder {
 public:
  Decoder(const JpegStream& stream, std::span<uint32_t> pixels, uint32_t row_length, uint32_t rows)
      : stream_(stream), bits_(stream.entropy), pixels_(pixels), row_length_(row_length), rows_(rows) {
    for (size_t i = 0; i < huffman_.size(); ++i) huffman_[i] = PrepareHuffman(stream.huffman[i]);
  }

  Status Run() {
    const uint32_t mcu = stream_.sampling == JpegSampling::k420 ? 16 : 8;
    const uint32_t across = (uint32_t{stream_.width} + mcu - 1) / mcu;
    const uint32_t down = (uint32_t{stream_.height} + mcu - 1) / mcu;
    uint32_t decoded = 0;
    for (uint32_t my = 0; my < down; ++my) {
      for (uint32_t mx = 0; mx < across; ++mx) {
        if (stream_.restart_interval != 0 && decoded != 0 && decoded % stream_.restart_interval == 0) {
          bits_.Restart();
          predictors_ = {};
        }
        if (!DecodeMcu(mx * mcu, my * mcu)) return Status::kCompromisedData;
        ++decoded;
      }
    }
    return Status::kSuccess;
  }

 private:
  // The symbol of the next code, or nothing when no code of up to 16 bits matches.
  std::optional<uint8_t> DecodeSymbol(const Huffman& table) {
    int32_t code = 0;
    for (int length = 1; length <= 16; ++length) {
      const auto bit = bits_.Bit();
      if (!bit) return std::nullopt;
      code = code << 1 | *bit;
      if (table.count[length] != 0 && code >= table.first_code[length] &&
          code < table.first_code[length] + table.count[length]) {
        return table.symbols[table.first_index[length] + code - table.first_code[length]];
      }
    }
    return std::nullopt;
  }

  std::optional<int32_t> ReceiveExtend(int size) {
    if (size == 0) return 0;
    const auto bits = bits_.Bits(size);
    if (!bits) return std::nullopt;
    return *bits < (1 << (size - 1)) ? *bits - ((1 << size) - 1) : *bits;
  }

  bool DecodeBlock(size_t dc, size_t ac, int16_t& predictor, const std::array<uint8_t, 64>& quantisation,
                   bool level_shift, std::array<int16_t, 64>& out) {
    std::array<int16_t, 64> zigzag{};
    const auto dc_size = DecodeSymbol(huffman_[dc]);
    if (!dc_size) return false;
    const auto difference = ReceiveExtend(*dc_size & 0x0F);
    if (!difference) return false;
    predictor = static_cast<int16_t>(predictor + *difference);
    zigzag[0] = predictor;
    for (int k = 1; k < 64;) {
      const auto symbol = DecodeSymbol(huffman_[ac]);
      if (!symbol) return false;
      if (*symbol == 0) break;
      k += *symbol >> 4;
      const auto value = ReceiveExtend(*symbol & 0x0F);
      if (!value) return false;
      if (k > 63) break;
      zigzag[k++] = static_cast<int16_t>(*value);
    }
    for (size_t n = 0; n < 64; ++n) {
      const size_t z = kDezigzag[n];
      out[n] = static_cast<int16_t>(zigzag[z] * quantisation[z]);
    }
    for (size_t row = 0; row < 8; ++row) JpegIdct8x8(&out[row * 8], 1);
    for (size_t column = 0; column < 8; ++column) JpegIdct8x8(&out[column], 8);
    if (level_shift) {
      for (int16_t& v : out) v = static_cast<int16_t>(v + 128);
    }
    return true;
  }

  void Store(uint32_t x, uint32_t y, uint32_t colour) {
    if (x >= row_length_ || y >= rows_) return;
    const size_t index = size_t{y} * row_length_ + x;
    if (index < pixels_.size()) pixels_[index] = (pixels_[index] & 0xFF000000u) | colour;
  }

  bool DecodeMcu(uint32_t x0, uint32_t y0) {
    const bool subsampled = stream_.sampling == JpegSampling::k420;
    const int luminance_blocks = subsampled ? 4 : 1;
    for (int b = 0; b < luminance_blocks; ++b) {
      if (!DecodeBlock(kLuminanceDc, kLuminanceAc, predictors_[0], stream_.quantisation[0], true, y_[b])) {
        return false;
      }
    }
    if (!DecodeBlock(kChrominanceDc, kChrominanceAc, predictors_[1], stream_.quantisation[1], false, cb_) ||
        !DecodeBlock(kChrominanceDc, kChrominanceAc, predictors_[2], stream_.quantisation[1], false, cr_)) {
      return false;
    }
    for (int b = 0; b < luminance_blocks; ++b) {
      const uint32_t bx = static_cast<uint32_t>(b % 2) * 8;
      const uint32_t by = static_cast<uint32_t>(b / 2) * 8;
      for (uint32_t r = 0; r < 8; ++r) {
        for (uint32_t c = 0; c < 8; ++c) {
          const size_t chroma = subsampled ? ((by + r) / 2) * 8 + (bx + c) / 2 : r * 8 + c;
          Store(x0 + bx + c, y0 + by + r, JpegYCbCrToRgb(y_[b][r * 8 + c], cb_[chroma], cr_[chroma]));
        }
      }
    }
    return true;
  }

  const JpegStream& stream_;
  BitReader bits_;
  std::span<uint32_t> pixels_;
  uint32_t row_length_;
  uint32_t rows_;
  std::array<Huffman, 4> huffman_;
  std::array<int16_t, 3> predictors_{};
  std::array<std::array<int16_t, 64>, 4> y_{};
  std::array<int16_t, 64> cb_{};
  std::array<int16_t, 64> cr_{};
};

std::optional<size_t> HuffmanSlot(uint8_t class_and_id) {
  switch (class_and_id) {
    case 0x00:
      return kLuminanceDc;
    case 0x01:
      return kChrominanceDc;
    case 0x10:
      return kLuminanceAc;
    case 0x11:
      return kChrominanceAc;
    default:
      return std::nullopt;
  }
}

// Inside entropy data a 0xFF is followed by 0x00 or a restart marker, so 0xFF 0xD9 can only be the end of the image.
bool HasEndOfImage(ByteView entropy) {
  for (size_t i = 0; i + 1 < entropy.size(); ++i) {
    if (entropy[i] == 0xFF && entropy[i + 1] == 0xD9) return true;
  }
  return false;
}

constexpr int kMaxQuantisationSegments = 2;
constexpr int kMaxHuffmanSegments = 4;

}  // namespace

std::optional<size_t> BuildJpegHuffmanTable(std::span<uint16_t> destination, ByteView table) {
  ByteReader reader(table);
  if (!reader.Skip(1)) return std::nullopt;
  const auto counts = reader.ReadBytes(16);
  if (!counts) return std::nullopt;
  size_t total = 0;
  for (const uint8_t c : *counts) total += c;
  const auto symbols = reader.ReadBytes(total);
  if (!symbols || total > kMaxHuffmanSymbols || total * 3 + 1 > destination.size()) return std::nullopt;
  size_t out = 0;
  size_t next_symbol = 0;
  uint32_t code = 0;
  for (uint16_t length = 1; length <= 16; ++length) {
    for (uint8_t i = 0; i < (*counts)[length - 1]; ++i) {
      if (code >= (uint32_t{1} << length)) return std::nullopt;  // more codes than the length has room for
      destination[out++] = length;
      destination[out++] = static_cast<uint16_t>(code);
      destination[out++] = (*symbols)[next_symbol++];
      ++code;
    }
    code <<= 1;
  }
  destination[out] = 17;
  return out;
}

void JpegIdct8x8(int16_t* values, size_t stride) {
  int32_t in[8];
  for (size_t k = 0; k < 8; ++k) in[k] = values[k * stride];
  in[0] = Multiply(in[0], 11585);  // C(0) = 1 / sqrt(2)
  const int32_t even_in[4] = {in[0], in[2], in[4], in[6]};
  const int32_t odd_in[4] = {in[1], in[1] + in[3], in[3] + in[5], in[5] + in[7]};
  int32_t even[4];
  int32_t odd[4];
  Idct4(even_in, even);
  Idct4(odd_in, odd);
  constexpr int32_t kOdd[4] = {8352, 9852, 14745, 41990};
  for (size_t n = 0; n < 4; ++n) {
    const int32_t h = Multiply(odd[n], kOdd[n]);
    values[n * stride] = static_cast<int16_t>((even[n] + h) >> 1);
    values[(7 - n) * stride] = static_cast<int16_t>((even[n] - h) >> 1);
  }
}

uint32_t JpegYCbCrToRgb(int16_t y, int16_t cb, int16_t cr) {
  const int32_t luminance = int32_t{y} * (1 << 14);
  const auto clamp = [](int32_t v) { return static_cast<uint32_t>(std::clamp(v, 0, 255)); };
  const int32_t r = (luminance + 23400 * cr) >> 14;
  const int32_t g = (luminance - 5638 * cb - 11700 * cr) >> 14;
  const int32_t b = (luminance + 28190 * cb + ((5638 * cb) >> 3)) >> 14;
  return clamp(r) << 16 | clamp(g) << 8 | clamp(b);
}

Result<JpegStream> ScanJpegMarkers(ByteView data, const JpegOptions& options) {
  ByteReader reader(data);
  const auto start = reader.ReadBigEndian16();
  if (!start || *start != 0xFFD8) return Status::kUnsupported;

  JpegStream stream;
  bool jfif = false;
  bool frame = false;
  bool scan = false;
  int quantisation_segments = 0;
  int huffman_segments = 0;
  std::array<bool, 2> have_quantisation{};
  std::array<bool, 4> have_huffman{};
  std::array<uint8_t, 3> sampling{};

  while (!scan) {
    const auto prefix = reader.Read<uint8_t>();
    const auto marker = reader.Read<uint8_t>();
    if (!prefix || !marker || *prefix != 0xFF) return Status::kUnsupported;
    if (*marker == 0xD8 || (*marker >= 0xD0 && *marker <= 0xD7)) continue;
    if (*marker == 0xD9) return Status::kUnsupported;  // the image ends before any scan
    const auto length = reader.ReadBigEndian16();
    if (!length || *length < 2) return Status::kUnsupported;
    auto body = reader.ReadReader(*length - 2u);
    if (!body) return Status::kUnsupported;

    const uint8_t m = *marker;
    if (m == 0xE0) {
      const auto id = body->ReadBytes(5);
      if (id && std::equal(id->begin(), id->end(), "JFIF")) jfif = true;  // the fifth byte is the NUL
    } else if (m >= 0xE1 && m <= 0xFE) {
      // application data and comments
    } else if (m == 0xC0) {
      const auto precision = body->Read<uint8_t>();
      const auto height = body->ReadBigEndian16();
      const auto width = body->ReadBigEndian16();
      const auto components = body->Read<uint8_t>();
      if (!precision || !height || !width || !components || *precision != 8 || *components != 3) {
        return Status::kUnsupported;
      }
      for (uint8_t& s : sampling) {
        const auto component = body->ReadBytes(3);
        if (!component) return Status::kUnsupported;
        s = (*component)[1];
      }
      stream.width = *width;
      stream.height = *height;
      frame = true;
    } else if (m == 0xC4) {
      if (++huffman_segments > kMaxHuffmanSegments) return Status::kUnsupported;
      while (!body->empty()) {
        const auto table = body->rest();
        const size_t position = body->position();
        const auto slot = HuffmanSlot(table[0]);
        JpegHuffmanTable scratch;
        JpegHuffmanTable& destination = slot ? stream.huffman[*slot] : scratch;
        const auto values = BuildJpegHuffmanTable(destination, table);
        if (!values) return Status::kUnsupported;
        if (slot) have_huffman[*slot] = true;
        if (!body->Seek(position + 17 + *values / 3)) return Status::kUnsupported;
      }
    } else if (m == 0xDB) {
      if (++quantisation_segments > kMaxQuantisationSegments) return Status::kUnsupported;
      while (!body->empty()) {
        const auto id = body->Read<uint8_t>();
        const auto values = body->ReadBytes(64);
        if (!id || !values || (*id >> 4) != 0) return Status::kUnsupported;  // 16-bit tables are not taken
        if (*id < 2) {
          std::copy(values->begin(), values->end(), stream.quantisation[*id].begin());
          have_quantisation[*id] = true;
        }
      }
    } else if (m == 0xDD) {
      const auto interval = body->ReadBigEndian16();
      if (!interval || !options.allow_restart_intervals) return Status::kUnsupported;
      stream.restart_interval = *interval;
    } else if (m == 0xDA) {
      const auto components = body->Read<uint8_t>();
      if (!components || *components != 3) return Status::kUnsupported;
      stream.entropy = reader.rest();
      scan = true;
    } else {
      return Status::kUnsupported;  // other processes (progressive, lossless, ...) and unknown markers
    }
  }

  if (!frame || (options.require_jfif && !jfif) || stream.width == 0 || stream.height == 0) {
    return Status::kUnsupported;
  }
  if (options.require_end_of_image && !HasEndOfImage(stream.entropy)) return Status::kUnsupported;
  // The four Huffman tables come in one segment or in one segment each; two or three segments split them in a way
  // that the decoders do not take.
  if (huffman_segments != 1 && huffman_segments != kMaxHuffmanSegments) return Status::kUnsupported;
  if (!std::all_of(have_quantisation.begin(), have_quantisation.end(), [](bool b) { return b; }) ||
      !std::all_of(have_huffman.begin(), have_huffman.end(), [](bool b) { return b; })) {
    return Status::kUnsupported;
  }
  if (sampling[1] != 0x11 || sampling[2] != 0x11) return Status::kUnsupported;
  if (sampling[0] == 0x11) {
    stream.sampling = JpegSampling::k444;
  } else if (sampling[0] == 0x22) {
    stream.sampling = JpegSampling::k420;
  } else {
    return Status::kUnsupported;  // 4:2:2 and others
  }
  return stream;
}

Status DecodeJpeg(const JpegStream& stream, std::span<uint32_t> pixels, uint32_t row_length, uint32_t rows) {
  if (uint64_t{row_length} * rows > pixels.size()) return Status::kBufferTooSmall;
  Decoder decoder(stream, pixels, row_length, rows);
  return decoder.Run();
}

}  // namespace kova
