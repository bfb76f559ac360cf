#include "post/screen/logo_blt.h"

#include <cstring>
#include <span>

#include "common/bmp_decoder.h"
#include "common/jpeg_decoder.h"

namespace kova::post {
namespace {

std::span<uint32_t> Words(MutableByteView bytes) {
  return {reinterpret_cast<uint32_t*>(bytes.data()), bytes.size() / sizeof(uint32_t)};
}

Status FitsCaller(size_t size, MutableByteView buffer, size_t* needed) {
  if (needed != nullptr) *needed = size;
  return buffer.size() < size ? Status::kBufferTooSmall : Status::kSuccess;
}

// The decoded padded picture, and its visible size.
Result<BltImage> DecodePadded(ByteView image) {
  Result<JpegStream> stream = ScanJpegMarkers(image);
  if (!stream) return stream.status();
  const uint64_t pixels = uint64_t{stream->padded_width()} * stream->padded_height();
  if (pixels >= kMaxDecodedPixels) return Status::kUnsupported;
  auto buffer = PoolBuffer::Allocate(static_cast<size_t>(pixels) * sizeof(efi::BltPixel));
  if (!buffer) return Status::kOutOfResources;
  buffer->Wipe();
  if (IsError(DecodeJpeg(*stream, Words(buffer->bytes()), stream->padded_width(), stream->padded_height()))) {
    return Status::kUnsupported;
  }
  return BltImage{std::move(*buffer), stream->width, stream->height};
}

// Copies the visible rows of a padded picture into rows of exactly its width.
void CopyRows(const BltImage& padded, uint32_t padded_width, MutableByteView out) {
  const size_t row_bytes = size_t{padded.width} * sizeof(efi::BltPixel);
  for (uint32_t y = 0; y < padded.height; ++y) {
    std::memcpy(out.data() + y * row_bytes, padded.pixels.data() + size_t{y} * padded_width * 4, row_bytes);
  }
}

}  // namespace

Result<BltImage> ConvertBmpToBlt(ByteView image) {
  Result<BmpLayout> layout = ReadBmpLayout(image);
  if (!layout) return layout.status();
  auto buffer = PoolBuffer::Allocate(static_cast<size_t>(layout->pixel_count()) * sizeof(efi::BltPixel));
  if (!buffer) return Status::kOutOfResources;
  buffer->Wipe();
  DecodeBmp(image, *layout, Words(buffer->bytes()));
  return BltImage{std::move(*buffer), layout->width, layout->height};
}

Status ConvertBmpToBlt(ByteView image, MutableByteView buffer, size_t* needed, uint32_t* width, uint32_t* height) {
  Result<BmpLayout> layout = ReadBmpLayout(image);
  if (!layout) return layout.status();
  KOVA_TRY(FitsCaller(static_cast<size_t>(layout->pixel_count()) * sizeof(efi::BltPixel), buffer, needed));
  DecodeBmp(image, *layout, Words(buffer));
  if (width != nullptr) *width = layout->width;
  if (height != nullptr) *height = layout->height;
  return Status::kSuccess;
}

Result<BltImage> DecodeJpegToBlt(ByteView image) {
  Result<BltImage> padded = DecodePadded(image);
  if (!padded) return padded.status();
  const uint32_t padded_width = (padded->width + 15) / 16 * 16;
  if (padded_width == padded->width) return padded;  // the rows below the picture stay black
  auto exact = PoolBuffer::Allocate(size_t{padded->width} * padded->height * sizeof(efi::BltPixel));
  if (!exact) return Status::kOutOfResources;
  CopyRows(*padded, padded_width, exact->bytes());
  return BltImage{std::move(*exact), padded->width, padded->height};
}

Status DecodeJpegToBlt(ByteView image, MutableByteView buffer, size_t* needed, uint32_t* width, uint32_t* height) {
  Result<JpegStream> stream = ScanJpegMarkers(image);
  if (!stream) return stream.status();
  KOVA_TRY(FitsCaller(size_t{stream->width} * stream->height * sizeof(efi::BltPixel), buffer, needed));
  Result<BltImage> padded = DecodePadded(image);
  if (!padded) return padded.status();
  std::memset(buffer.data(), 0, buffer.size());
  CopyRows(*padded, stream->padded_width(), buffer);
  if (width != nullptr) *width = padded->width;
  if (height != nullptr) *height = padded->height;
  return Status::kSuccess;
}

}  // namespace kova::post
