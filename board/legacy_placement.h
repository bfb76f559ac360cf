#pragma once
// The board's placement of tables in the legacy region, where an operating system started through the legacy BIOS
// searches for them: before an EFI boot the policy handlers hand it the ACPI root pointer, the "IFE$" anchor and the
// SMBIOS entry point, and before a legacy boot they clear the root pointer's copy again. The board keeps the top of
// segment E000 for them: each copy starts at the alignment asked for, after the one before; a copy that does not fit
// is refused and the region stays as it is. The bytes are written through the machine's registers with the shadow
// region opened for writing around them.
//
// QEMU's machine has no writable legacy region behind those switches (and its processor model refuses the AMD
// shadow bits), so the service is not installed there; the host tests install it over a simulated region.

#include <cstdint>
#include <span>

#include "common/status.h"
#include "platform/board/platform_services.h"

namespace kova::board {

// The part of the legacy region that the board hands out.
struct LegacyTableRegion {
  uint32_t base;
  uint32_t size;
};
inline constexpr LegacyTableRegion kLegacyTableRegion{0xEE000, 0x2000};

Status InstallLegacyPlacement(LegacyTableRegion region = kLegacyTableRegion);
void RemoveLegacyPlacement();
// Where the copies went, in the order they were made.
std::span<const LegacyPlacement> LegacyPlacements();

}  // namespace kova::board
