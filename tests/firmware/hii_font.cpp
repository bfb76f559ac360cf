// The fixed font: one 8 x 19 cell for narrow glyphs and two for wide (CJK) ones. Glyphs are patterns derived from
// the character, so that pictures differ where the text differs; characters outside the covered scripts have none.

#include <algorithm>
#include <cstring>

#include "platform/efi/graphics_output.h"
#include "tests/firmware/hii.h"
#include "tests/firmware/pool.h"

namespace kova::test {
namespace {

// Renders text into pixel bitmaps or onto the screen with a built-in font whose shapes are
// computed, not stored. Width and row functions describe a glyph, DrawGlyph paints it with
// clipping, and the protocol methods add layout, allocation and status codes around it.
// StringToImage first places every character, then sizes or checks its target, then paints,
// because a new image can only be allocated once the rows are known. Images, bitmaps and row
// tables come from the pool and are handed to the caller.
constexpr efi::BltPixel kSystemForeground = {0xFF, 0xFF, 0xFF, 0};
constexpr efi::BltPixel kSystemBackground = {0x00, 0x00, 0x00, 0};
constexpr char16_t kFontName[] = u"sysdefault";
constexpr char16_t kLineFeed = 0x000A;
constexpr char16_t kCarriageReturn = 0x000D;

// Ranges are tested per UTF-16 unit. Surrogates lie in none of the wide or narrow ranges, so a
// character outside the basic plane counts as two unknown units and shows as two boxes.
bool IsWide(char16_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6);
}

bool IsNarrow(char16_t c) {
  return (c >= 0x0020 && c <= 0x007E) || (c >= 0x00A0 && c <= 0x024F) || (c >= 0x0370 && c <= 0x03FF) ||
         (c >= 0x0400 && c <= 0x04FF) || (c >= 0x2000 && c <= 0x27BF);
}

// These characters also lie in the narrow or wide ranges, so they keep their width and advance the
// pen, but have no ink. Without this test a space would be drawn as a pattern.
bool IsBlank(char16_t c) { return c == 0x0020 || c == 0x00A0 || c == 0x3000 || (c >= 0x2000 && c <= 0x200B); }

struct Colors {
  efi::BltPixel foreground;
  efi::BltPixel background;
};

// A set system-colour bit means the caller's field is to be ignored; a clear bit means it is used,
// whatever it holds. A null info gives both system colours.
Colors ColorsOf(const efi::FontDisplayInfo* info) {
  Colors colors{kSystemForeground, kSystemBackground};
  if (info == nullptr) return colors;
  if ((info->font_info_mask & efi::kFontInfoSysForeColor) == 0) colors.foreground = info->foreground_color;
  if ((info->font_info_mask & efi::kFontInfoSysBackColor) == 0) colors.background = info->background_color;
  return colors;
}

}  // namespace

// Zero marks a character without a glyph. Callers that still draw it substitute the narrow width,
// so the zero must be checked before it is used as an advance.
int Hii::GlyphWidth(char16_t c) {
  if (IsWide(c)) return kWideWidth;
  if (IsNarrow(c)) return kNarrowWidth;
  return 0;
}

// Returns one row of ink, with bit 15 as the leftmost column. The value depends only on the
// character and the row, so the same text gives the same picture on every run.
uint16_t Hii::GlyphRow(char16_t c, int row) {
  const int width = GlyphWidth(c);
  // Ink is kept to rows 2 to 16 of the 19-row cell, which leaves two empty rows above and below so
  // that stacked lines do not touch.
  if (width == 0 || IsBlank(c) || row < 2 || row > 16) return 0;
  uint32_t h = static_cast<uint32_t>(c) * 2654435761u ^ static_cast<uint32_t>(row) * 40503u;
  h ^= h >> 13;
  h *= 0x5BD1E995u;
  h ^= h >> 15;
  // Every glyph has ink in its cell's middle column pair, so that no printable glyph comes out empty.
  const uint16_t bits =
      width == kWideWidth ? static_cast<uint16_t>(h & 0x7FFE) | 0x0180 : static_cast<uint16_t>((h & 0x7E) | 0x18) << 8;
  return bits;
}

// Paints one cell with its top left corner at x, y. The stride is in pixels, and width and height
// bound the writes. Coordinates are signed so that a cell partly outside, on any side, is clipped
// pixel by pixel.
void Hii::DrawGlyph(char16_t c, efi::BltPixel* pixels, uint64_t stride, uint64_t width, uint64_t height, int64_t x,
                    int64_t y, efi::BltPixel foreground, efi::BltPixel background, bool transparent) const {
  const int glyph_width = GlyphWidth(c) == 0 ? kNarrowWidth : GlyphWidth(c);
  for (int row = 0; row < kCellHeight; ++row) {
    const int64_t py = y + row;
    if (py < 0 || static_cast<uint64_t>(py) >= height) continue;
    uint16_t bits = GlyphRow(c, row);
    // A character without a glyph shows as an empty box.
    if (GlyphWidth(c) == 0) bits = row == 2 || row == 16 ? 0x7E00 : (row > 2 && row < 16 ? 0x4200 : 0);
    for (int column = 0; column < glyph_width; ++column) {
      const int64_t px = x + column;
      if (px < 0 || static_cast<uint64_t>(px) >= width) continue;
      const bool ink = (bits & (0x8000 >> column)) != 0;
      if (ink) {
        // Ink is written in either mode. When transparent, the remaining pixels keep what the
        // target already held, so the target must be filled beforehand.
        pixels[py * stride + px] = foreground;
      } else if (!transparent) {
        pixels[py * stride + px] = background;
      }
    }
  }
}

Status Hii::GetGlyph(efi::Char16 character, const efi::FontDisplayInfo* info, efi::ImageOutput** blt,
                     uint64_t* baseline) {
  // The image is always allocated here, so the caller must pass in a null pointer; a non-null one
  // is refused rather than overwritten.
  if (blt == nullptr || *blt != nullptr) return Status::kInvalidParameter;
  const int width = GlyphWidth(character) == 0 ? kNarrowWidth : GlyphWidth(character);
  void* image = nullptr;
  void* bitmap = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, sizeof(efi::ImageOutput), &image));
  // If the second allocation fails, the first is given back, and the caller's pointer is still
  // null. A narrow glyph needs 8 x 19 = 152 pixels.
  if (IsError(pool_.AllocatePool(efi::MemoryType::kBootServicesData,
                                 static_cast<size_t>(width) * kCellHeight * sizeof(efi::BltPixel), &bitmap))) {
    pool_.FreePool(image);
    return Status::kOutOfResources;
  }
  auto* output = static_cast<efi::ImageOutput*>(image);
  output->width = static_cast<uint16_t>(width);
  output->height = kCellHeight;
  output->image.bitmap = static_cast<efi::BltPixel*>(bitmap);
  const Colors colors = ColorsOf(info);
  // Drawn opaque, so every pixel of the new bitmap is written and it needs no separate fill.
  DrawGlyph(character, output->image.bitmap, width, width, kCellHeight, 0, 0, colors.foreground, colors.background,
            false);
  *blt = output;
  if (baseline != nullptr) *baseline = kBaseline;
  // A character without a glyph is a warning, not an error: the caller still receives an image,
  // showing the box.
  return GlyphWidth(character) == 0 ? Status::kWarnUnknownGlyph : Status::kSuccess;
}

Status Hii::StringToImage(efi::HiiOutFlags flags, const efi::Char16* string, const efi::FontDisplayInfo* info,
                          efi::ImageOutput** blt, uint64_t x, uint64_t y, efi::RowInfo** rows, uint64_t* row_count,
                          uint64_t* columns) {
  if (string == nullptr || blt == nullptr) return Status::kInvalidParameter;
  const bool direct = (flags & efi::kHiiDirectToScreen) != 0;
  // Drawing to the screen needs an existing output that names the screen, so this mode cannot fall
  // through to the allocation below.
  if (direct && (*blt == nullptr || (*blt)->image.screen == nullptr)) return Status::kInvalidParameter;
  const bool transparent = (flags & efi::kHiiOutFlagTransparent) != 0;
  const bool skip_unknown = (flags & efi::kHiiIgnoreIfNoGlyph) != 0;
  const bool ignore_breaks = (flags & efi::kHiiIgnoreLineBreak) != 0;
  // Wrapping needs a width to wrap at, and only an output supplied by the caller has one. A new
  // image grows to fit its longest row instead.
  const bool wrap = (flags & efi::kHiiOutFlagWrap) != 0 && *blt != nullptr;
  const std::u16string_view text(string);
  const uint64_t limit_width = *blt != nullptr ? (*blt)->width : ~0ull;

  // Lay the text out: a position for each character, rows split at line feeds (and at the width when wrapping).
  struct Placed {
    size_t index;
    int64_t x;
    int64_t y;
  };
  std::vector<Placed> placed;
  std::vector<efi::RowInfo> row_infos;
  bool unknown = false;
  int64_t pen_x = static_cast<int64_t>(x);
  int64_t pen_y = static_cast<int64_t>(y);
  efi::RowInfo row{0, 0, kCellHeight, 0, kBaseline};
  bool row_open = false;
  // Ends the current row and moves the pen to the start of the next. The new row's indices begin
  // just after end_index, which is the line feed itself or, when wrapping, the last character
  // before the break.
  const auto close_row = [&](size_t end_index) {
    row.end_index = end_index;
    row_infos.push_back(row);
    row = {end_index + 1, end_index + 1, kCellHeight, 0, kBaseline};
    pen_x = static_cast<int64_t>(x);
    pen_y += kCellHeight;
    row_open = false;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // Written for every character, including line feeds and skipped ones, so the caller's array
    // needs one entry per character of the string.
    if (columns != nullptr) columns[i] = static_cast<uint64_t>(pen_x);
    if (!ignore_breaks && c == kLineFeed) {
      close_row(i);
      continue;
    }
    if (c == kCarriageReturn) continue;
    int width = GlyphWidth(c);
    if (width == 0) {
      unknown = true;
      if (skip_unknown) continue;
      width = kNarrowWidth;
    }
    // An open row is required, so a glyph wider than the target still gets a row to itself, and i
    // - 1 cannot go below zero. With x at 0 and a width of 20, two narrow glyphs end at 16; the
    // third would reach 24 and starts a new row.
    if (wrap && row_open && static_cast<uint64_t>(pen_x + width) > limit_width) {
      close_row(i - 1);
      // The position stored above belonged to the end of the old row, so it is replaced now that
      // the pen has moved.
      if (columns != nullptr) columns[i] = static_cast<uint64_t>(pen_x);
    }
    if (!row_open) row.start_index = i;
    row_open = true;
    placed.push_back({i, pen_x, pen_y});
    pen_x += width;
    row.line_width = static_cast<uint64_t>(pen_x) - x;
  }
  // Closes the last row. Empty text still yields one row of zero width, while a trailing line feed
  // adds no empty row after the one it closed.
  if (row_open || row_infos.empty()) {
    row.end_index = text.empty() ? 0 : text.size() - 1;
    row_infos.push_back(row);
  }

  const Colors colors = ColorsOf(info);
  if (*blt == nullptr) {
    uint64_t width = 0;
    for (const auto& r : row_infos) width = std::max(width, r.line_width);
    // The origin offset is part of the image, and the width is at least one pixel, so empty text
    // at 0, 0 gives a bitmap of 1 x 19 rather than an allocation of nothing.
    const uint64_t image_width = std::max<uint64_t>(1, x + width);
    const uint64_t image_height = y + row_infos.size() * kCellHeight;
    void* image = nullptr;
    void* bitmap = nullptr;
    KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, sizeof(efi::ImageOutput), &image));
    if (IsError(pool_.AllocatePool(efi::MemoryType::kBootServicesData,
                                   image_width * image_height * sizeof(efi::BltPixel), &bitmap))) {
      pool_.FreePool(image);
      return Status::kOutOfResources;
    }
    auto* output = static_cast<efi::ImageOutput*>(image);
    output->width = static_cast<uint16_t>(image_width);
    output->height = static_cast<uint16_t>(image_height);
    output->image.bitmap = static_cast<efi::BltPixel*>(bitmap);
    // Needed because glyph cells do not cover the offset margin or the space after short rows, and
    // transparent drawing writes ink only.
    std::fill_n(output->image.bitmap, image_width * image_height, colors.background);
    *blt = output;
  }

  efi::ImageOutput* output = *blt;
  if (direct) {
    // Drawn through the screen's block transfer, over what the screen shows.
    efi::GraphicsOutputProtocol* screen = output->image.screen;
    const uint64_t w = output->width;
    const uint64_t h = output->height;
    std::vector<efi::BltPixel> pixels(w * h);
    // The whole screen area is read first, so pixels that no glyph touches return unchanged when
    // the buffer is written back.
    screen->blt(screen, pixels.data(), efi::BltOperation::kVideoToBltBuffer, 0, 0, 0, 0, w, h, 0);
    for (const auto& p : placed) {
      DrawGlyph(text[p.index], pixels.data(), w, w, h, p.x, p.y, colors.foreground, colors.background, transparent);
    }
    screen->blt(screen, pixels.data(), efi::BltOperation::kBufferToVideo, 0, 0, 0, 0, w, h, 0);
  } else {
    for (const auto& p : placed) {
      DrawGlyph(text[p.index], output->image.bitmap, output->width, output->width, output->height, p.x, p.y,
                colors.foreground, colors.background, transparent);
    }
  }

  if (row_count != nullptr) *row_count = row_infos.size();
  if (rows != nullptr) {
    void* memory = nullptr;
    KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, row_infos.size() * sizeof(efi::RowInfo), &memory));
    std::memcpy(memory, row_infos.data(), row_infos.size() * sizeof(efi::RowInfo));
    *rows = static_cast<efi::RowInfo*>(memory);
  }
  // Unknown characters give a warning only if they were drawn as boxes; when the caller asked to
  // skip them, the result is plain success.
  return unknown && !skip_unknown ? Status::kWarnUnknownGlyph : Status::kSuccess;
}

// Looks the string up and passes it on to StringToImage. Without a language, the first string
// package of the list decides it, and later packages are not tried if the string is missing there.
Status Hii::StringIdToImage(efi::HiiOutFlags flags, efi::HiiHandle handle, efi::StringId id, const char* language,
                            const efi::FontDisplayInfo* info, efi::ImageOutput** blt, uint64_t x, uint64_t y,
                            efi::RowInfo** rows, uint64_t* row_count, uint64_t* columns) {
  if (handle == nullptr) return Status::kInvalidParameter;
  const PackageList* list = Find(handle);
  if (list == nullptr) return Status::kNotFound;
  std::optional<std::u16string> text;
  if (language != nullptr) {
    text = String(handle, id, language);
  } else {
    for (const auto& package : list->packages) {
      if (!package.strings) continue;
      text = String(handle, id, package.strings->language);
      break;
    }
  }
  if (!text) return Status::kNotFound;
  return StringToImage(flags, text->c_str(), info, blt, x, y, rows, row_count, columns);
}

Status Hii::GetFontInfo(efi::FontHandle* font, const efi::FontDisplayInfo* in, efi::FontDisplayInfo** out,
                        const efi::Char16* string) {
  // Only the address matters: it serves as a unique, non-null font handle, and the value is never
  // read.
  static int system_font;
  // Passing back the handle obtained from an earlier call therefore ends an enumeration with
  // kNotFound.
  if (font != nullptr && *font != nullptr) return Status::kNotFound;  // there is one font only
  // The name is compared only if the caller asked for neither the system font nor any font; either
  // flag accepts this font whatever name is given.
  if (in != nullptr && (in->font_info_mask & (efi::kFontInfoSysFont | efi::kFontInfoAnyFont)) == 0 &&
      std::u16string_view(in->font_info.font_name) != kFontName) {
    return Status::kNotFound;
  }
  if (string != nullptr) {
    for (const char16_t* c = string; *c != 0; ++c) {
      // Line breaks have no glyph but are handled by the layout, so they do not count as missing.
      // Any other uncovered character means the font cannot show the string.
      if (GlyphWidth(*c) == 0 && *c != kLineFeed && *c != kCarriageReturn) return Status::kNotFound;
    }
  }
  if (out != nullptr) {
    void* memory = nullptr;
    // The name is stored in the tail of the structure, so room for all 11 units of it, the
    // terminator included, is added to the fixed size.
    KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, sizeof(efi::FontDisplayInfo) + sizeof(kFontName),
                                &memory));
    auto* result = static_cast<efi::FontDisplayInfo*>(memory);
    const Colors colors = ColorsOf(in);
    result->foreground_color = colors.foreground;
    result->background_color = colors.background;
    // A zero mask says that the colours and name in the result are explicit. Passed back in, it
    // gives the same colours through ColorsOf and passes the name check above.
    result->font_info_mask = 0;
    result->font_info.font_style = efi::kHiiFontStyleNormal;
    result->font_info.font_size = kCellHeight;
    std::memcpy(result->font_info.font_name, kFontName, sizeof(kFontName));
    *out = result;
  }
  if (font != nullptr) *font = &system_font;
  return Status::kSuccess;
}

}  // namespace kova::test
