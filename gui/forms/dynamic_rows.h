#pragma once
// The rows of dynamic questions. A dynamic question stands for every entry of an engine list (the boot order, the
// driver order, the boot-menu entries, the BBS groups, other drivers' form sets, the board's tools, the drives
// with a security set, driver health, the language list): each entry gets a row of its own, shown by a copy of the
// question that names the entry (its prompt, its storage offset, its options). Rows of a list are rebuilt when
// their page opens, and re-pointed at the engine's new records after it re-parsed its forms.

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/tables/engine_tables.h"
#include "gui/items/item_tree.h"

namespace kova::gui {

// Kinds of the engine's lists.
namespace list_kind {
inline constexpr uint32_t kBootMenuEntry = 1;
inline constexpr uint32_t kAction = 2;
inline constexpr uint32_t kHandleList = 3;
inline constexpr uint32_t kLanguage = 5;
inline constexpr uint32_t kBbsGroup = 7;
inline constexpr uint32_t kDiskSecurity = 8;
inline constexpr uint32_t kDriverFormSet = 14;
inline constexpr uint32_t kHealthDriver = 16;
inline constexpr uint32_t kHealthEntry = 17;
inline constexpr uint32_t kDriverOption = 18;
}  // namespace list_kind

// Whether a question stands for a list rather than for one setting.
bool IsDynamicControl(const engine::ControlRecord& control);
// One copy of the question for each entry of its list, in entry order.
std::vector<std::shared_ptr<ControlClone>> CloneListEntries(const engine::ControlRecord& control);
// "Boot Option #%d" with one number put in; every other character of the prompt stays as it is.
std::u16string FormatEntryPrompt(std::u16string_view prompt, uint32_t number);

// Appends one row for each entry of the question's list under the page body; the number of rows.
size_t ExpandDynamicControl(ItemNode& body, const engine::ControlRecord& control);
// Rebuilds the rows of the page's dynamic questions in place; true when any question had rows rebuilt (the page
// then recreates its widgets, and the next opening of a form restores the focus it remembered).
bool RefreshPageItems(ItemNode& page);
// Re-points every built form page, its rows and cells at the engine's current page and question records.
void RebindFormItems();

}  // namespace kova::gui
