#pragma once
// Language-aware comparison, case mapping and FAT 8.3 names. The older protocol takes ISO 639-2 language codes, the
// newer RFC 4646 codes; the functions are the same.

#include "platform/efi/base.h"

namespace kova::efi {

template <typename Self>
struct UnicodeCollationFunctions {
  int64_t(EFIAPI* stri_coll)(Self* self, const Char16* s1, const Char16* s2);
  bool(EFIAPI* metai_match)(Self* self, const Char16* string, const Char16* pattern);
  void(EFIAPI* str_lwr)(Self* self, Char16* string);
  void(EFIAPI* str_upr)(Self* self, Char16* string);
  void(EFIAPI* fat_to_str)(Self* self, uint64_t fat_size, const char* fat, Char16* string);
  // False when the name had to be changed to fit.
  bool(EFIAPI* str_to_fat)(Self* self, const Char16* string, uint64_t fat_size, char* fat);
  const char* supported_languages;
};

struct UnicodeCollationProtocol : UnicodeCollationFunctions<UnicodeCollationProtocol> {
  static constexpr Guid kGuid = {0x1D85CD7F, 0xF43D, 0x11D2, {0x9A, 0x0C, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
};
static_assert(sizeof(UnicodeCollationProtocol) == 56);

struct UnicodeCollation2Protocol : UnicodeCollationFunctions<UnicodeCollation2Protocol> {
  static constexpr Guid kGuid = {0xA4C751FC, 0x23AE, 0x4C3E, {0x92, 0xE9, 0x49, 0x64, 0xCF, 0x63, 0xF3, 0x49}};
};
static_assert(sizeof(UnicodeCollation2Protocol) == 56);

}  // namespace kova::efi
