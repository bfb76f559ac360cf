#include "toolkit/images/image_decoder.h"

#include <memory>
#include <vector>

#include "SkCodec.h"
#include "SkColorPriv.h"
#include "SkStream.h"
#include "common/byte_reader.h"
#include "common/jpeg_decoder.h"
#include "zlib.h"

namespace kova::toolkit {
namespace {

constexpr size_t kBmpHeaderSize = 54;

bool IsPng(ByteView data) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data.size() >= sizeof(kSignature) && std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

// The chunks of a PNG file up to and including IEND, each within the file and with its CRC intact; nothing when the
// chunk structure is damaged. The library's PNG decoder loses memory when its reader fails part-way (after the
// rows, too), so it sees only a whole chunk stream and nothing behind it.
std::optional<ByteView> PngChunksThroughEnd(ByteView data) {
  constexpr size_t kSignatureSize = 8;
  constexpr uint32_t kMaxChunkLength = 0x7FFFFFFF;
  ByteReader reader(data);
  if (!reader.Skip(kSignatureSize)) return std::nullopt;
  while (!reader.empty()) {
    const auto length = reader.ReadBigEndian32();
    if (!length || *length > kMaxChunkLength) return std::nullopt;
    const auto type_and_data = reader.ReadBytes(4 + size_t{*length});
    const auto stored_crc = reader.ReadBigEndian32();
    if (!type_and_data || !stored_crc) return std::nullopt;
    if (crc32(crc32(0, nullptr, 0), type_and_data->data(), static_cast<uInt>(type_and_data->size())) != *stored_crc) {
      return std::nullopt;
    }
    if (std::equal(type_and_data->begin(), type_and_data->begin() + 4, "IEND")) return data.first(reader.position());
  }
  return std::nullopt;
}

bool IsBmp(ByteView data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

// Decodes through the library's codec, with the size checked before the pixels are allocated.
std::optional<SkBitmap> DecodeWithCodec(ByteView data) {
  auto* stream = new SkMemoryStream(data.data(), data.size(), false);
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the codec owns the stream, and frees a refused one
  std::unique_ptr<SkCodec> codec(SkCodec::NewFromStream(stream));
  if (!codec) return std::nullopt;
  SkImageInfo info = codec->getInfo().makeColorType(kN32_SkColorType);
  if (info.width() <= 0 || info.height() <= 0 || info.width() > kMaxImageSide || info.height() > kMaxImageSide) {
    return std::nullopt;
  }
  if (info.alphaType() == kUnpremul_SkAlphaType) info = info.makeAlphaType(kPremul_SkAlphaType);
  SkBitmap bitmap;
  if (!bitmap.tryAllocPixels(info)) return std::nullopt;
  const SkCodec::Result result = codec->getPixels(info, bitmap.getPixels(), bitmap.rowBytes());
  if (result != SkCodec::kSuccess && result != SkCodec::kIncompleteInput) return std::nullopt;
  bitmap.setImmutable();
  return bitmap;
}

bool IsJpeg(ByteView data) { return data.size() >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

// The toolkit's own JPEG path: the shared decoder into a buffer of whole MCUs, then the picture's part of it into an
// opaque bitmap. The padding columns and rows are never shown.
std::optional<SkBitmap> DecodeJpegImage(ByteView data) {
  const Result<JpegStream> stream =
      ScanJpegMarkers(data, {.require_jfif = true, .allow_restart_intervals = false, .require_end_of_image = true});
  if (!stream || stream->width == 0 || stream->height == 0 || stream->width > kMaxImageSide ||
      stream->height > kMaxImageSide) {
    return std::nullopt;
  }
  const uint32_t row_length = stream->padded_width();
  const uint32_t rows = stream->padded_height();
  std::vector<uint32_t> pixels;
  pixels.resize(size_t{row_length} * rows);
  if (IsError(DecodeJpeg(*stream, pixels, row_length, rows))) return std::nullopt;
  SkBitmap bitmap;
  if (!bitmap.tryAllocPixels(SkImageInfo::MakeN32(stream->width, stream->height, kOpaque_SkAlphaType))) {
    return std::nullopt;
  }
  for (int32_t y = 0; y < stream->height; ++y) {
    auto* out = static_cast<uint32_t*>(bitmap.getAddr(0, y));
    const uint32_t* in = pixels.data() + size_t{row_length} * static_cast<uint32_t>(y);
    for (int32_t x = 0; x < stream->width; ++x) {
      const uint32_t rgb = in[x];
      out[x] = SkPackARGB32(0xFF, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    }
  }
  bitmap.setImmutable();
  return bitmap;
}

}  // namespace

bool IsSaneBmpHeader(ByteView data) {
  if (data.size() < kBmpHeaderSize || !IsBmp(data)) return false;
  const uint32_t file_size = LoadUnaligned<uint32_t>(data.data() + 2);
  const uint32_t pixel_offset = LoadUnaligned<uint32_t>(data.data() + 10);
  const uint32_t info_size = LoadUnaligned<uint32_t>(data.data() + 14);
  if (file_size > data.size() || pixel_offset > data.size() || info_size < 40 || info_size > 124) return false;
  const auto width = static_cast<int32_t>(LoadUnaligned<uint32_t>(data.data() + 18));
  const auto height = static_cast<int32_t>(LoadUnaligned<uint32_t>(data.data() + 22));
  const int64_t rows = height < 0 ? -static_cast<int64_t>(height) : height;
  return width > 0 && width <= kMaxImageSide && rows > 0 && rows <= kMaxImageSide;
}

ImageFormat ImageDecoderFactory(ByteView data) {
  if (IsPng(data)) return ImageFormat::kPng;
  if (data.size() > 2 && IsBmp(data)) return ImageFormat::kBmp;
  if (IsJpeg(data)) return ImageFormat::kJpeg;
  return ImageFormat::kBmp;
}

std::optional<SkBitmap> DecodeImage(ByteView data) {
  if (data.empty()) return std::nullopt;
  switch (ImageDecoderFactory(data)) {
    case ImageFormat::kPng:
      if (const auto chunks = PngChunksThroughEnd(data)) return DecodeWithCodec(*chunks);
      return std::nullopt;
    case ImageFormat::kJpeg:
      return DecodeJpegImage(data);
    case ImageFormat::kBmp:
      // The library's BMP decoder trusts its header: it sees only headers that the checks passed.
      if (IsSaneBmpHeader(data)) return DecodeWithCodec(data);
      return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace kova::toolkit
