#pragma once
// The legacy (BBS) side of the boot options: each legacy option takes the first unused group of "LegacyDevOrder"
// of its device type whose first device is the option's, and the groups are rewritten in the order of "BootOrder".

#include <cstdint>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/store/boot_options.h"
#include "platform/efi/legacy_bios.h"

namespace kova::post {

// A legacy option's BBS device type (the u16 at byte 4 of its BBS node); 0 for other options.
uint16_t BbsDeviceType(const engine::BootOptionRecord& option);

// Whether the device of a BBS entry is the option's (see the matching rules at the definition).
bool IsBbsEntryOfOption(const engine::BootOptionRecord& option, uint32_t group_type, efi::Handle device);

// The groups matched and rewritten, with the options' group offsets and members set; the "BootOrder" entries of
// legacy options without a group are dropped. Returns the number of groups written, 0 when nothing was.
size_t BuildLegacyGroups(std::vector<engine::BootOptionRecord>& boot, std::span<const efi::BbsTableEntry> table);

// A "LegacyDevOrder" image (the defaults, as the load of defaults takes them) with its groups in the order of the
// legacy options in the stored "BootOrder": each option takes the first group of its device type that holds its first
// device, and its group offset follows. Of the same size as the image; an error, and the image as it was, for a group
// that does not fit or a "BootOrder" entry without an option. The boot order's change is announced when the result
// differs from the stored "LegacyDevOrder".
Result<Bytes> SortLegacyGroupsByBootOrder(ByteView image, std::span<engine::BootOptionRecord> boot);

}  // namespace kova::post
