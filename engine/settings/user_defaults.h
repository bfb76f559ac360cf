#pragma once
// The user defaults: an image of the listed variables that the user saves and restores, kept in variable 3.
// Image: u32 record count, then per record u32 variable index, u16 value size, the variable's vendor GUID, its
// name (80 bytes, UCS-2 with terminator, zero-filled), then the value.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::engine {

struct UserDefaultsRecord {
  static constexpr size_t kNameBytes = 80;
  static constexpr size_t kHeaderSize = 4 + 2 + sizeof(efi::Guid) + kNameBytes;

  uint32_t index = 0;
  efi::Guid guid{};
  std::u16string name;
  Bytes value;
};
static_assert(UserDefaultsRecord::kHeaderSize == 102);

Bytes EncodeUserDefaults(const std::vector<UserDefaultsRecord>& records);
// The records of an image, up to the first one that does not fit in it.
std::vector<UserDefaultsRecord> ParseUserDefaults(ByteView image);

// Builds the image from the cache and writes it.
void SaveUserDefaults();
// Copies each record of the image into the variable that it names (by index when that still fits, else by GUID
// and name with the same size); then a reset is needed.
void RestoreUserDefaults();

}  // namespace kova::engine
