#include "engine/hii/string_width.h"

#include <algorithm>
#include <optional>
#include <string>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "platform/pool.h"

namespace kova::engine {
namespace {

constexpr size_t kCodeUnits = 0x10000;

std::optional<PoolBuffer> GlyphWidths;

// The width of a glyph, or nothing when the font fails; a glyph without an image leaves `measured` false.
struct Glyph {
  Status status;
  bool has_image = false;
  uint8_t width = 0;
};

Glyph MeasureGlyph(const efi::HiiFontProtocol* font, char16_t c) {
  PoolPtr<efi::ImageOutput> image;
  uint64_t baseline = 0;
  Glyph glyph{font->get_glyph(font, c, nullptr, image.Receive(), &baseline)};
  if (image) {
    PoolPtr<efi::BltPixel> bitmap(image->image.bitmap);
    glyph.has_image = true;
    glyph.width = static_cast<uint8_t>(image->width);
  }
  return glyph;
}

int UnitsOf(int pixels) { return pixels / kPixelsPerCell * kWidthUnitsPerCell; }

}  // namespace

int GetStringDisplayWidth(std::u16string_view text) {
  // The font service may have come after the driver started; without the HII services there is nothing to measure.
  if (IsError(LocateHiiProtocols())) return 0;
  if (!GlyphWidths) {
    GlyphWidths = PoolBuffer::Allocate(kCodeUnits);
    if (!GlyphWidths) return 0;
    GlyphWidths->Wipe();
  }
  uint8_t* widths = GlyphWidths->data();
  const efi::HiiFontProtocol* font = GetHiiProtocols().font;
  int pixels = 0;
  for (const char16_t c : text) {
    if (c == u'\0') break;
    uint8_t width = widths[c];
    if (width == 0) {
      Glyph glyph = MeasureGlyph(font, c);
      if (glyph.status != Status::kSuccess && glyph.status != Status::kWarnUnknownGlyph) break;
      if (glyph.has_image) {
        widths[c] = glyph.width;
      } else {
        glyph = MeasureGlyph(font, u' ');
        widths[u' '] = glyph.width;
      }
      width = glyph.width;
    }
    pixels += static_cast<int8_t>(width);
  }
  return UnitsOf(pixels);
}

int GetStringColumns(efi::HiiHandle package_list, efi::StringId id) {
  if (id == kNoString) return 0;
  const auto text = FetchHiiString(package_list, id);
  if (!text) return 0;
  return GetStringDisplayWidth(*text) / kWidthUnitsPerCell;
}

int GetMultiLineStringColumns(efi::HiiHandle package_list, efi::StringId id) {
  if (id == kNoString) return 0;
  const auto text = FetchHiiString(package_list, id);
  if (!text) return 0;
  int widest = 0;
  std::u16string_view rest = *text;
  while (true) {
    const size_t end = rest.find(u"\r\n");
    widest = std::max(widest, GetStringDisplayWidth(rest.substr(0, end)) / kWidthUnitsPerCell);
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 2);
  }
  return widest;
}

void ReleaseGlyphWidthCache() { GlyphWidths.reset(); }

}  // namespace kova::engine
