#include "update/pages/page_setup.h"

#include <utility>

#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "gui/items/hii_text.h"
#include "gui/items/widget_factory.h"

namespace kova::update {

std::unique_ptr<gui::ItemNode> BuildUpdaterTree(std::span<const gui::LayoutRow> rows, void (*on_escape)(),
                                                LabelFocus labels) {
  std::unique_ptr<gui::ItemNode> root = gui::BuildPageFromLayout(rows);
  if (!root) return nullptr;
  root->wants_action = true;
  root->descriptor->behaviour.cancel = [on_escape](gui::ItemDescriptor&) {
    on_escape();
    return true;
  };
  if (labels == LabelFocus::kNever) {
    gui::ForEachNode(*root, [](gui::ItemNode& node) {
      if (node.descriptor && node.class_id == gui::widget_class::kTextLabel) {
        node.descriptor->behaviour.never_focusable = true;
      }
    });
  }
  return root;
}

gui::ItemNode* FindLayoutNode(const std::unique_ptr<gui::ItemNode>& root, uint32_t id) {
  return root ? gui::FindNodeByLayoutId(*root, id) : nullptr;
}

void OnCommit(gui::ItemNode* node, std::function<void()> handler) {
  if (node == nullptr || !node->descriptor) return;
  node->wants_action = true;
  node->descriptor->behaviour.commit = [handler = std::move(handler)](gui::ItemDescriptor&,
                                                                      const gui::WidgetEventData*) { handler(); };
}

std::u16string OwnText(efi::StringId id) { return engine::FetchHiiString(engine::kOwnPackageList, id).value_or(u""); }

void SetNodeText(const std::unique_ptr<gui::ItemNode>& root, efi::StringId id, std::u16string_view text,
                 uint32_t node_id) {
  (void)gui::SetHiiStringF(engine::kOwnPackageList, id, u"%s", text);
  if (gui::ItemNode* node = FindLayoutNode(root, node_id)) {
    node->Raise(gui::dirty::kText);
    if (node->HasWidget()) gui::ApplyItemDirtyLevel(*node);
  }
}

}  // namespace kova::update
