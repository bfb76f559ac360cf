#include "toolkit/images/image_decoder.h"

#include <memory>
#include <vector>

#include "SkCodec.h"
#include "SkStream.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {
namespace {

constinit Singleton<std::vector<ImageDecoder>> Decoders;

constexpr size_t kBmpHeaderSize = 54;

bool IsPng(ByteView data) {
  static constexpr uint8_t kSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  return data.size() >= sizeof(kSignature) && std::equal(std::begin(kSignature), std::end(kSignature), data.begin());
}

bool IsBmp(ByteView data) { return data.size() >= 2 && data[0] == 'B' && data[1] == 'M'; }

// Decodes through the library's codec, with the size checked before the pixels are allocated.
std::optional<SkBitmap> DecodeWithCodec(ByteView data) {
  std::unique_ptr<SkCodec> codec(SkCodec::NewFromStream(new SkMemoryStream(data.data(), data.size(), false)));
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

}  // namespace

void RegisterImageDecoder(ImageDecoder decoder) { Decoders.Get().push_back(std::move(decoder)); }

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

std::optional<SkBitmap> DecodeImage(ByteView data) {
  if (data.empty()) return std::nullopt;
  for (const ImageDecoder& decoder : Decoders.Get()) {
    if (decoder.accepts && decoder.accepts(data)) return decoder.decode(data);
  }
  if (IsPng(data)) return DecodeWithCodec(data);
  if (IsSaneBmpHeader(data)) return DecodeWithCodec(data);
  return std::nullopt;
}

}  // namespace kova::toolkit
