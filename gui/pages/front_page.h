#pragma once
// The three small pages beside the settings: the front page with five large buttons that the user can arrange by
// dragging (their order is kept in "FPLayoutOrder"), the Boot page with the options of "BootOrder" as rows that are
// dragged into a new order, and the BBS menu page with every boot-menu entry. They are built anew on every graphical
// setup run.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/status.h"
#include "gui/items/item_tree.h"
#include "gui/theme/shared_looks.h"

namespace kova::gui {

// Layout rows of the front page's buttons, in table order: enter setup, continue boot, shell, Boot page, BBS menu.
inline constexpr uint16_t kFirstFrontButtonRow = 5;
inline constexpr uint16_t kFrontButtonCount = 5;

void BuildFrontPages();
void FreeFrontPages();
ItemNode* FrontPageRoot();
ItemNode* BootOrderPageRoot();
ItemNode* BbsMenuRoot();
// Shows the Boot page or the BBS menu page again (their exit box was cancelled).
void ShowBootOrderPage();
void ShowBbsMenuPage();
// Makes the front page the page that dialogs return to and shows it.
void ShowFrontPage();

// The front page's order as stored: accepted only as a permutation of the button rows, else the table order.
std::vector<uint16_t> ParseFrontPageOrder(ByteView stored);
// Writes the buttons' order (by the save and by Save & Exit): the first save of a run writes it, later ones only
// when the user arranged the buttons anew.
void SaveFPLayoutOrder();
const std::vector<uint16_t>& FrontPageOrder();

// The icon of a boot option: 1, 3 or 5 for a legacy floppy, CD-ROM or USB device, 3 for a CD-ROM path, 2 otherwise
// (a missing option too).
uint16_t GetBootIconIndex(uint16_t option);
// The names of the boot-menu entries (a legacy option counts each of its devices), in the order they boot by index.
std::vector<std::u16string> BootEntryNames();
// A row of a boot-order list: the option's name, in a look of the style id (which names its icon).
std::unique_ptr<ItemNode> MakeBootOptionRow(uint16_t option, uint32_t style_id);
// Replaces the rows of a boot-order list by one for each option, styled by its icon index; the list is made anew
// when it shows.
void FillBootOptionList(ItemNode& list, std::span<const uint16_t> options, const theme::BootRowStyles& row_styles);
// Drops the rows of a boot-order list, with their widgets.
void ClearBootOptionList(ItemNode& list);
// A packed array of 16-bit numbers as a variable stores it ("BootOrder", "FPLayoutOrder"; an odd last byte is no
// number), and back.
std::vector<uint16_t> ReadU16Array(ByteView stored);
Bytes U16ArrayBytes(std::span<const uint16_t> numbers);
// Fills the Boot page's list from "BootOrder" and the boot options; EFI_NOT_FOUND without "BootOrder".
Status LoadBootPriorityList();
// The order as the user arranged it on the Boot page.
const std::vector<uint16_t>& EditedBootOrder();
// The arranged order as "BootOrder" stores it, for the exit box's save; none without a list.
std::optional<Bytes> TakeEditedBootOrder();

// F8: the boot menu, on the Ov Mode page only and when the board lets F8 open it.
void OnBootMenuKey(const ItemNode* ov_mode_root);

}  // namespace kova::gui
