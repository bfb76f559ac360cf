#pragma once
// Static page layouts: a page that is no engine form is a table of layout rows (one node each: its class, its
// parent, its text and its item code) and a style table. A page's builder turns the rows into an item tree and
// hands each node its behaviour; ApplyStyleTable then gives each node the attribute list of its style id.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "gui/items/item_tree.h"
#include "gui/items/style_table.h"

namespace kova::gui {

struct LayoutRow {
  uint32_t node_id = 0;    // unique in the table
  uint32_t parent_id = 0;  // 0 for the root
  uint32_t class_id = 0;
  uint32_t style_id = 0;
  efi::StringId string_id = 0;  // of the driver's own package; 0 for none
  toolkit::WidgetValueKind value_kind = toolkit::WidgetValueKind::kNone;
  uint32_t type_code = 0;
};

// Builds the tree of a table (rows stored parents first); the root is the first row. A row whose parent is not in
// the table is left out with its subtree.
std::unique_ptr<ItemNode> BuildPageFromLayout(std::span<const LayoutRow> rows);
// Every node of the subtree goes to dirty level 4; a node whose style id has a list in the table gets that list,
// scaled to the screen; the others keep theirs.
void ApplyStyleTable(ItemNode& root, StyleTable table);
// The rows without the listed node ids.
std::vector<LayoutRow> RemoveRecordsById(std::span<const LayoutRow> rows, std::span<const uint32_t> node_ids);

}  // namespace kova::gui
