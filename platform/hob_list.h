#pragma once
// The hand-off blocks of the early boot phase, found through the configuration table and walked record by record.
// A record shorter than its header or one past the list's end stops the walk, so a broken list cannot make it loop
// or read beyond what the hand-off header says the list holds.

#include <cstddef>
#include <optional>

#include "platform/efi/hob.h"

namespace kova {

class HobList {
 public:
  // The firmware's list, when the configuration table has one.
  static std::optional<HobList> FromFirmware();
  // A list in memory, walked no further than max_size bytes (nor past the end that its hand-off header names).
  HobList(const void* first, size_t max_size);

  // The boot mode of the hand-off header, which is the list's first record.
  std::optional<efi::BootMode> BootMode() const;

  // The first record of the type after `after` (from the start when null); null at the end of the list.
  const efi::HobGenericHeader* Next(uint16_t type, const efi::HobGenericHeader* after = nullptr) const;
  // The first GUID extension record with that name.
  const efi::HobGuidType* FindGuid(const efi::Guid& name) const;

  static constexpr size_t kMaxSize = 0x1000000;

 private:
  // The record at an offset when it lies wholly inside the list, else null.
  const efi::HobGenericHeader* At(size_t offset) const;

  const uint8_t* first_;
  size_t size_;
};

// The boot mode of the firmware's hand-off header; empty when there is no list.
std::optional<efi::BootMode> GetBootMode();

}  // namespace kova
