#include "gui/items/layout_table.h"

#include <algorithm>
#include <map>

namespace kova::gui {

std::unique_ptr<ItemNode> BuildPageFromLayout(std::span<const LayoutRow> rows) {
  if (rows.empty()) return nullptr;
  std::map<uint32_t, ItemNode*> by_id;
  std::unique_ptr<ItemNode> root;
  for (const LayoutRow& row : rows) {
    if (row.node_id == 0) continue;
    auto node = MakeNode(row.class_id, row.style_id);
    ItemDescriptor& d = node->SetDescriptor(std::make_unique<ItemDescriptor>(ItemKind::kStatic, row.type_code));
    d.string_id = row.string_id;
    node->value_kind = row.value_kind;
    node->layout_id = row.node_id;
    ItemNode* placed = nullptr;
    if (!root) {
      root = std::move(node);
      placed = root.get();
    } else if (auto parent = by_id.find(row.parent_id); parent != by_id.end()) {
      placed = &parent->second->Append(std::move(node));
    } else {
      continue;
    }
    by_id[row.node_id] = placed;
  }
  return root;
}

void ApplyStyleTable(ItemNode& root, StyleTable table) {
  const toolkit::ScaleFactors& scale = toolkit::GetScaleFactors();
  ForEachNode(root, [&](ItemNode& node) {
    node.dirty = dirty::kFull;
    if (const StyleList* list = FindStyle(table, node.style_id))
      node.attributes = BuildAttributeList(list->rows, scale);
  });
}

std::vector<LayoutRow> RemoveRecordsById(std::span<const LayoutRow> rows, std::span<const uint32_t> node_ids) {
  std::vector<LayoutRow> kept;
  for (const LayoutRow& row : rows) {
    if (std::find(node_ids.begin(), node_ids.end(), row.node_id) == node_ids.end()) kept.push_back(row);
  }
  return kept;
}

}  // namespace kova::gui
