#pragma once
// Strings of registered packages, by handle, id and language.

#include "platform/efi/hii_package.h"

namespace kova::efi {

inline constexpr uint32_t kHiiFontStyleNormal = 0x00000000;
inline constexpr uint32_t kHiiFontStyleBold = 0x00000001;
inline constexpr uint32_t kHiiFontStyleItalic = 0x00000002;
inline constexpr uint32_t kHiiFontStyleEmboss = 0x00010000;
inline constexpr uint32_t kHiiFontStyleOutline = 0x00020000;
inline constexpr uint32_t kHiiFontStyleShadow = 0x00040000;
inline constexpr uint32_t kHiiFontStyleUnderline = 0x00080000;
inline constexpr uint32_t kHiiFontStyleDoubleUnderline = 0x00100000;

// A font by name, size and style; the zero-ended name runs past the struct.
struct FontInfo {
  uint32_t font_style;
  uint16_t font_size;  // character cell height in pixels
  Char16 font_name[1];
};
static_assert(sizeof(FontInfo) == 8 && offsetof(FontInfo, font_name) == 6);

struct HiiStringProtocol {
  static constexpr Guid kGuid = {0x0FD96974, 0x23AA, 0x4CDC, {0xB9, 0xCB, 0x98, 0xD1, 0x77, 0x50, 0x32, 0x2A}};

  Status(EFIAPI* new_string)(const HiiStringProtocol* self, HiiHandle package_list, StringId* string_id,
                             const char* language, const Char16* language_name, const Char16* string,
                             const FontInfo* string_font_info);
  // The string size is in bytes, terminator included.
  Status(EFIAPI* get_string)(const HiiStringProtocol* self, const char* language, HiiHandle package_list,
                             StringId string_id, Char16* string, uint64_t* string_size, FontInfo** string_font_info);
  Status(EFIAPI* set_string)(const HiiStringProtocol* self, HiiHandle package_list, StringId string_id,
                             const char* language, const Char16* string, const FontInfo* string_font_info);
  // A ';'-separated list of the package list's languages.
  Status(EFIAPI* get_languages)(const HiiStringProtocol* self, HiiHandle package_list, char* languages,
                                uint64_t* languages_size);
  Status(EFIAPI* get_secondary_languages)(const HiiStringProtocol* self, HiiHandle package_list,
                                          const char* primary_language, char* secondary_languages,
                                          uint64_t* secondary_languages_size);
};
static_assert(sizeof(HiiStringProtocol) == 40);

}  // namespace kova::efi
