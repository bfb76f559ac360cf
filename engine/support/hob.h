#pragma once
// The HOB list that the firmware's early phase handed over, found in the configuration table at load.

#include "common/result.h"
#include "platform/efi/hob.h"

namespace kova::engine {

void SetHobList(const efi::HobGenericHeader* list);

// The first capsule HOB (type 11) after `hob`. Whatever type is asked for, the capsule HOBs are what the engine
// looks for. EFI_NOT_FOUND at the end of the list, EFI_INVALID_PARAMETER for no HOB.
Result<const efi::HobGenericHeader*> GetNextHobOfType(uint16_t type, const efi::HobGenericHeader* hob);

}  // namespace kova::engine
