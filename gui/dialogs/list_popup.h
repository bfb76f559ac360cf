#pragma once
// The list popup: a title, a help line and a list of entries over the page; activating an entry chooses it. It
// takes the place of the POST front end's choice menu while graphical setup runs. Entries that cannot be chosen
// (state 2 or 3, or without text) are left out; a list with nothing to choose shows "No Valid File Available in the
// Selected File System" instead.

#include <cstdint>
#include <optional>
#include <span>

#include "common/result.h"
#include "common/status.h"
#include "gui/items/item_tree.h"
#include "platform/efi/hii_package.h"
#include "post/dialogs/post_dialogs.h"

namespace kova::gui {

// `package` null takes the driver's own strings. On success `chosen` is the position in `entries` of the first
// entry with the chosen entry's string id; EFI_UNSUPPORTED when nothing was chosen (index 0).
Status ShowListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                     std::span<const post::PostMenuItem> entries, uint16_t* chosen);

// The popup over string ids of one package: the position among `ids` of the entry chosen, or none;
// EFI_OUT_OF_RESOURCES when the popup cannot be built.
Result<std::optional<uint16_t>> RunListPopup(efi::HiiHandle package, efi::StringId title, efi::StringId help,
                                             std::span<const efi::StringId> ids);

// An interactive reference asks its driver before its form opens, and the driver may let the user choose from a
// list (the choice menu, which is this popup while graphical setup runs). While the question's callback runs, the
// list popups that open are the question's: their list is the question's value cell, and a popup whose driver
// gives no title or help (string id 0) takes the question's prompt and help. When the scope ends, later popups
// (the boot menu, a file list) are nobody's again.
class ListPopupQuestion {
 public:
  explicit ListPopupQuestion(const ItemDescriptor& question);
  ~ListPopupQuestion();
  ListPopupQuestion(const ListPopupQuestion&) = delete;
  ListPopupQuestion& operator=(const ListPopupQuestion&) = delete;
};

// Makes the list of a popup tree the question's value cell, as the popups opened under a ListPopupQuestion get it.
void FillListPopup(ItemNode& popup, const ItemDescriptor& question);

}  // namespace kova::gui
