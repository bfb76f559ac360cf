#pragma once
// What the updater's page and its popups share of their set-up: a tree built from a layout, whose root takes ESC;
// its nodes by layout id; the handlers of its buttons; and the labels whose text changes while it shows.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "gui/items/item_tree.h"
#include "gui/items/layout_table.h"
#include "platform/efi/hii_package.h"

namespace kova::update {

// Whether a tree's text labels take the key focus as their item codes say, or never.
enum class LabelFocus : uint8_t { kAsLaidOut, kNever };

// The tree of `rows`, on which ESC calls `on_escape`; null when the layout makes none.
std::unique_ptr<gui::ItemNode> BuildUpdaterTree(std::span<const gui::LayoutRow> rows, void (*on_escape)(),
                                                LabelFocus labels);

// The node of a layout id, in a tree that may not be there.
gui::ItemNode* FindLayoutNode(const std::unique_ptr<gui::ItemNode>& root, uint32_t id);

// Enter or a click on the node calls `handler`; nothing happens for a node that is not there.
void OnCommit(gui::ItemNode* node, std::function<void()> handler);

// One of the driver's own strings, in the current language.
std::u16string OwnText(efi::StringId id);

// String `id` becomes `text`, and the node of the tree that shows it is drawn again.
void SetNodeText(const std::unique_ptr<gui::ItemNode>& root, efi::StringId id, std::u16string_view text,
                 uint32_t node_id);

}  // namespace kova::update
