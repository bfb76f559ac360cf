#include "engine/hii/render_string.h"

#include <string>

#include "engine/hii/hii_protocols.h"

namespace kova::engine {

Result<RenderedString> RenderStringToBitmap(std::u16string_view text, efi::BltPixel foreground,
                                            efi::BltPixel background) {
  KOVA_TRY(LocateHiiProtocols());
  const efi::HiiFontProtocol* font = GetHiiProtocols().font;
  const std::u16string terminated(text);
  const efi::FontDisplayInfo display{foreground, background, 0, {}};

  // The first pass only measures: the font service draws into an image of its own, which is dropped.
  PoolPtr<efi::ImageOutput> measured;
  PoolPtr<efi::RowInfo> rows;
  uint64_t row_count = 0;
  KOVA_TRY(font->string_to_image(font, efi::kHiiOutFlagWrap, terminated.c_str(), &display, measured.Receive(), 0, 0,
                                 rows.Receive(), &row_count, nullptr));
  const PoolPtr<efi::BltPixel> measured_bitmap(measured ? measured->image.bitmap : nullptr);
  if (!rows || row_count == 0) return Status::kNotFound;
  const uint64_t width = rows[0].line_width;
  const uint64_t height = rows[0].line_height;
  if (width > UINT16_MAX || height > UINT16_MAX) return Status::kBadBufferSize;

  RenderedString rendered{static_cast<uint32_t>(width), static_cast<uint32_t>(height), {}};
  auto pixels = PoolBuffer::Allocate(width * height * sizeof(efi::BltPixel));
  if (!pixels) return Status::kOutOfResources;
  rendered.pixels = std::move(*pixels);
  efi::ImageOutput image{static_cast<uint16_t>(width), static_cast<uint16_t>(height), {}};
  image.image.bitmap = reinterpret_cast<efi::BltPixel*>(rendered.pixels.data());
  efi::ImageOutput* target = &image;
  KOVA_TRY(font->string_to_image(font, efi::kHiiOutFlagWrap, terminated.c_str(), &display, &target, 0, 0, nullptr,
                                 nullptr, nullptr));
  return rendered;
}

}  // namespace kova::engine
