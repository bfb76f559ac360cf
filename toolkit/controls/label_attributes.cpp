#include "toolkit/controls/label_attributes.h"

#include "toolkit/core/view.h"

namespace kova::toolkit {

bool ApplyLabelAttribute(CTextElement& label, const AttributeNode& node) {
  CView* view = label.GetView();
  switch (node.id) {
    case attr::kTextAlign:
      label.SetHorizontalMode(node.I32());
      return true;
    case attr::kTextAlign2:
      label.SetVerticalMode(node.I32());
      return true;
    case attr::kAutoSize:
      if (view != nullptr) view->SetAutoSize(node.Flag());
      return true;
    case attr::kTextX:
      if (view != nullptr) view->SetX(node.I32());
      return true;
    default:
      return false;
  }
}

}  // namespace kova::toolkit
