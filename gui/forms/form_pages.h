#pragma once
// Engine forms as item trees: one page tree for each form, built from its page record's questions, and the rules
// that keep those trees in step with the engine (refresh intervals, lookups).
//
// A form page: the page node (its page record) holds the page body, whose children are an optional back row and
// one row for each question; a row holds the prompt cell and, for value questions, the value cell.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "gui/items/item_tree.h"
#include "gui/items/style_table.h"

namespace kova::gui {

// The memory forms' DRAM value cells, and the prompt looks that make room for them: by the number of channel
// cells less one (0 to 3), or the wide look of a single voltage cell.
namespace item_code {
inline constexpr uint32_t kDramCell = 0x10005;
}  // namespace item_code
namespace item_style {
inline constexpr uint32_t kDramPrompt = 65555;
inline constexpr uint32_t kDramPromptWide = 0x10017;
inline constexpr uint32_t kDramOneOfPrompt = 65560;
inline constexpr uint32_t kDramOneOfPromptWide = 65564;
// The board's system information sheet: its headings, its texts' prompts and their values.
inline constexpr uint32_t kInfoHeading = 65565;
inline constexpr uint32_t kInfoPrompt = 65566;
inline constexpr uint32_t kInfoValue = 65567;
}  // namespace item_style

// The board's own form set, in which the special form ids count.
inline constexpr efi::Guid kBoardFormSet = {
    0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

// The board's menu root: its references are the top forms, which the tab bar lists.
inline constexpr uint16_t kMenuRootForm = 10001;
// "Main", the form that Advanced Mode opens on.
inline constexpr uint16_t kMainForm = 10004;

bool InBoardFormSet(const engine::PageRecord& page);
// The pages of the board's top forms in the order of the engine's page list, as the tab bar shows them: the live
// pages of the board's form set below its menu root that are not marked as no tab. `menu_root_page` gets the menu
// root's page, 0 when the board has none (then there are no top forms).
std::vector<const engine::PageRecord*> BoardTopForms(uint16_t& menu_root_page);

// Sets the fields that choose a value cell's widget from its question's control type.
void MapControlToItemStyle(ItemNode& node, const engine::ControlRecord& control);
// Appends one row for a question under the parent.
ItemNode& BuildControlRow(ItemNode& parent, const engine::ControlRecord& control);
// Whether a page gets a page tree: not without a package, not the board's menu root or hidden questions, and not
// the start form of another form set unless a boot flow opened setup on a page.
bool GetsFormPage(const engine::PageRecord& page);
// The page tree of one engine page (none when it gets no page): its body (the first child) and its header. A
// sub-form's body starts with a back row that shows its title path; a reference row ends in an arrow; on the
// memory forms a DRAM question's row shows the board's current value for each channel (or its voltage).
std::unique_ptr<ItemNode> BuildFormPage(uint16_t page_id);
void AddBackRow(ItemNode& body, const engine::PageRecord& page);
// Narrows a DRAM question's prompt for its value cells: `channels` as the board's DRAM query answers it.
void SetDramPromptStyle(ItemNode& prompt, uint8_t channels);
// The titles from the top form down to the page, joined by "\"; a loop in the parents ends the path.
std::optional<std::u16string> BuildPageTitlePath(uint16_t page_id);

// The page of the board's form set with the form id, or of the given form set.
std::optional<uint16_t> FindFormById(uint16_t form_id);
std::optional<uint16_t> FindFormByIdAndGuid(uint16_t form_id, const efi::Guid& form_set);
// The question behind a position of a page record's control list.
const engine::ControlRecord* ControlAt(uint32_t position);

// The one-second refresh of questions with a refresh interval; true when anything changed.
bool TickRefreshItems(ItemNode& node);

}  // namespace kova::gui
