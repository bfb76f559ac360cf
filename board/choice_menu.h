#pragma once
// The choice menu of the setup driver's POST front end, as another driver calls it: the user picks one of a list
// of strings of the caller's package. While setup runs the menu is the setup's list popup, over the setup's screen.

#include <cstdint>
#include <span>

#include "common/result.h"
#include "platform/efi/hii_package.h"

namespace kova::board {

// The position in `entries` of the entry chosen. EFI_NOT_READY without the front end, EFI_UNSUPPORTED when the
// user chose nothing.
Result<uint16_t> ShowChoiceMenu(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                std::span<const efi::StringId> entries);

}  // namespace kova::board
