#pragma once
// The boot graphics resource table that the POST logo installs: its bytes, the key it was installed under and the
// bitmap it points at, kept until an operating system starts or the logo is cleared from the screen.

#include <cstdint>

#include "platform/efi/acpi.h"
#include "platform/pool.h"

namespace kova::engine {

// The boot graphics table that the logo installed, its key and the bitmap it points at.
struct BootLogoTable {
  efi::AcpiBgrt table{};
  uint64_t key = 0;
  PoolBuffer image;
  bool installed = false;
};
BootLogoTable& GetBootLogoTable();
// The byte that makes the table's bytes sum to 0.
uint8_t BgrtChecksum(const efi::AcpiBgrt& table);
// Clears the displayed bit and installs the table again; nothing when there is none or the bit is already clear.
void MarkBootLogoCleared();
// Uninstalls the table and frees its bitmap.
void RemoveBootLogoTable();

}  // namespace kova::engine
