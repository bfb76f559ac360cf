#pragma once
// The list popup: a title, a help line and a list of entries over the page; activating an entry chooses it. It
// takes the place of the POST front end's choice menu while graphical setup runs. Entries that cannot be chosen
// (state 2 or 3, or without text) are left out; a list with nothing to choose shows "No Valid File Available in the
// Selected File System" instead.

#include <cstdint>
#include <optional>
#include <span>

#include "common/status.h"
#include "platform/efi/hii_package.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::gui {

// `package` null takes the driver's own strings. On success `chosen` is the position in `entries` of the first
// entry with the chosen entry's string id; EFI_UNSUPPORTED when nothing was chosen (index 0).
Status ShowListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                     std::span<const post::PostMenuItem> entries, uint16_t* chosen);

// The popup over string ids of one package: the position among `ids` of the entry chosen, or none.
std::optional<uint16_t> RunListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                     std::span<const efi::StringId> ids);

}  // namespace kova::gui
