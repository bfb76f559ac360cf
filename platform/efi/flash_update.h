#pragma once
// The platform's flash-programming service, which each firmware image's own flash driver installs. The updater
// sets the mode word before each call and reads the data record, whose fields lie at fixed, unaligned offsets.

#include "platform/efi/base.h"

namespace kova::efi {

inline constexpr uint32_t kFlashUpdateMode = 0x40101;
inline constexpr uint64_t kFlashUpdateArgument = 16;

// Called by the service while it works; it takes nothing and returns nothing.
using FlashProgressNotify = void(EFIAPI*)();

struct [[gnu::packed]] FlashDataRecord {
  uint8_t reserved0[25];
  const char* version_major;  // shown one after the other
  const char* version_minor;
  uint8_t reserved1[8];
  const char* date;
  uint8_t reserved2[4];
  uint32_t* mode;
  uint32_t* remaining;  // counts down while programming runs
  const char* model;
  const char* error_text;  // of the last failure
};
static_assert(offsetof(FlashDataRecord, version_major) == 25);
static_assert(offsetof(FlashDataRecord, version_minor) == 33);
static_assert(offsetof(FlashDataRecord, date) == 49);
static_assert(offsetof(FlashDataRecord, mode) == 61);
static_assert(offsetof(FlashDataRecord, remaining) == 69);
static_assert(offsetof(FlashDataRecord, model) == 77);
static_assert(offsetof(FlashDataRecord, error_text) == 85);

struct FlashUpdateProtocol {
  static constexpr Guid kGuid = {0x87D4C966, 0x0B3D, 0x486B, {0x8D, 0x53, 0xE5, 0xD1, 0xC9, 0xD8, 0x2E, 0x40}};

  uint64_t revision;
  FlashDataRecord* record;
  // Both answer 0 for success.
  uint32_t(EFIAPI* program)(const void* image, FlashProgressNotify progress, uint64_t argument);
  uint32_t(EFIAPI* validate)(const void* image, FlashProgressNotify progress, uint64_t argument);
};
static_assert(offsetof(FlashUpdateProtocol, record) == 8);
static_assert(offsetof(FlashUpdateProtocol, program) == 16);
static_assert(offsetof(FlashUpdateProtocol, validate) == 24);

}  // namespace kova::efi
