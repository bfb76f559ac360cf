#pragma once
// Names of drivers and their controllers. The older protocol takes ISO 639-2 codes ("eng"), the newer RFC 4646
// codes ("en-US"); both list theirs in supported_languages.

#include "platform/efi/base.h"

namespace kova::efi {

template <typename Self>
struct ComponentNameFunctions {
  // The names are the driver's own; the caller does not free them.
  Status(EFIAPI* get_driver_name)(Self* self, const char* language, Char16** driver_name);
  Status(EFIAPI* get_controller_name)(Self* self, Handle controller_handle, Handle child_handle, const char* language,
                                      Char16** controller_name);
  const char* supported_languages;
};

struct ComponentNameProtocol : ComponentNameFunctions<ComponentNameProtocol> {
  static constexpr Guid kGuid = {0x107A772C, 0xD5E1, 0x11D4, {0x9A, 0x46, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
};
static_assert(sizeof(ComponentNameProtocol) == 24);

struct ComponentName2Protocol : ComponentNameFunctions<ComponentName2Protocol> {
  static constexpr Guid kGuid = {0x6A7A5CFF, 0xE8D9, 0x4F70, {0xBA, 0xDA, 0x75, 0xAB, 0x30, 0x25, 0xCE, 0x14}};
};
static_assert(sizeof(ComponentName2Protocol) == 24);

}  // namespace kova::efi
