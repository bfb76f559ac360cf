#pragma once
// The firmware's text renderer: strings and glyphs to pixels in its registered fonts.

#include "platform/efi/graphics_output.h"
#include "platform/efi/hii_string.h"

namespace kova::efi {

using HiiOutFlags = uint32_t;
inline constexpr HiiOutFlags kHiiOutFlagClip = 0x00000001;
inline constexpr HiiOutFlags kHiiOutFlagWrap = 0x00000002;
inline constexpr HiiOutFlags kHiiOutFlagClipCleanY = 0x00000004;
inline constexpr HiiOutFlags kHiiOutFlagClipCleanX = 0x00000008;
inline constexpr HiiOutFlags kHiiOutFlagTransparent = 0x00000010;
inline constexpr HiiOutFlags kHiiIgnoreIfNoGlyph = 0x00000020;
inline constexpr HiiOutFlags kHiiIgnoreLineBreak = 0x00000040;
inline constexpr HiiOutFlags kHiiDirectToScreen = 0x00000080;

// Which parts of a FontDisplayInfo the caller leaves to the system.
inline constexpr uint32_t kFontInfoSysFont = 0x00000001;
inline constexpr uint32_t kFontInfoSysSize = 0x00000002;
inline constexpr uint32_t kFontInfoSysStyle = 0x00000004;
inline constexpr uint32_t kFontInfoSysForeColor = 0x00000010;
inline constexpr uint32_t kFontInfoSysBackColor = 0x00000020;
inline constexpr uint32_t kFontInfoResize = 0x00001000;
inline constexpr uint32_t kFontInfoRestyle = 0x00002000;
inline constexpr uint32_t kFontInfoAnyFont = 0x00010000;
inline constexpr uint32_t kFontInfoAnySize = 0x00020000;
inline constexpr uint32_t kFontInfoAnyStyle = 0x00040000;

struct FontDisplayInfo {
  BltPixel foreground_color;
  BltPixel background_color;
  uint32_t font_info_mask;
  FontInfo font_info;
};
static_assert(sizeof(FontDisplayInfo) == 20 && offsetof(FontDisplayInfo, font_info) == 12);

// A bitmap, or the screen itself with kHiiDirectToScreen.
struct ImageOutput {
  uint16_t width;
  uint16_t height;
  union {
    BltPixel* bitmap;
    GraphicsOutputProtocol* screen;
  } image;
};
static_assert(sizeof(ImageOutput) == 16);

struct RowInfo {
  uint64_t start_index;
  uint64_t end_index;
  uint64_t line_height;
  uint64_t line_width;
  uint64_t baseline_offset;
};
static_assert(sizeof(RowInfo) == 40);

using FontHandle = void*;

struct HiiFontProtocol {
  static constexpr Guid kGuid = {0xE9CA4775, 0x8657, 0x47FC, {0x97, 0xE7, 0x7E, 0xD6, 0x5A, 0x08, 0x43, 0x24}};

  Status(EFIAPI* string_to_image)(const HiiFontProtocol* self, HiiOutFlags flags, const Char16* string,
                                  const FontDisplayInfo* string_info, ImageOutput** blt, uint64_t blt_x, uint64_t blt_y,
                                  RowInfo** row_info_array, uint64_t* row_info_array_size, uint64_t* column_info_array);
  Status(EFIAPI* string_id_to_image)(const HiiFontProtocol* self, HiiOutFlags flags, HiiHandle package_list,
                                     StringId string_id, const char* language, const FontDisplayInfo* string_info,
                                     ImageOutput** blt, uint64_t blt_x, uint64_t blt_y, RowInfo** row_info_array,
                                     uint64_t* row_info_array_size, uint64_t* column_info_array);
  Status(EFIAPI* get_glyph)(const HiiFontProtocol* self, Char16 character, const FontDisplayInfo* string_info,
                            ImageOutput** blt, uint64_t* baseline);
  Status(EFIAPI* get_font_info)(const HiiFontProtocol* self, FontHandle* font_handle,
                                const FontDisplayInfo* string_info_in, FontDisplayInfo** string_info_out,
                                const Char16* string);
};
static_assert(sizeof(HiiFontProtocol) == 32);

}  // namespace kova::efi
