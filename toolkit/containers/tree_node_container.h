#pragma once
// One expandable node of a tree page: a 23-pixel header row (an expand icon at the left, a label, an action icon at
// the right that shows while the pointer is over the node) with the node's child nodes stacked below it, 20 pixels
// in. Child nodes are made under GetContentView() and announced with NotifyChildAdded. Left and right collapse and
// expand, up and down walk the visible nodes in tree order, Enter and a click on the action icon report a commit.

#include <cstdint>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/layout/item_layout.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CTreeNodeContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  static constexpr int32_t kHeaderHeight = 23;
  static constexpr int32_t kIconColumn = 20;
  explicit CTreeNodeContainer(CView* parent);

  void Paint(SkCanvas& canvas) override;
  bool PaintsLayer() const override { return true; }
  void OnClick(const PointerEvent& event) override;
  void OnPointerEnter(const PointerEvent& event) override;
  void OnPointerLeave(const PointerEvent& event) override;
  bool HandleKey(EngineAction action) override;
  void OnSetFocus() override;
  void OnKillFocus() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetState(ControlState state) override;
  CView* GetContentView() override { return body_.get(); }

  void Collapse();
  void Expand();
  void InvokeAction();
  // The node before (or after) this one in tree order among the nodes that show; null at either end.
  CView* PreviousNode(CView* from);
  CView* NextNode();

  bool expandable() const { return expandable_; }
  bool expanded() const { return expanded_; }
  bool suppressed() const { return suppressed_; }
  bool action_hover() const { return action_hover_; }
  CTextElement* label() const { return label_.get(); }
  CTreeLayout* layout() const { return layout_.get(); }

 private:
  CView* FindEnclosingList() const;
  CView* FindEnclosingNode() const;
  static CTreeNodeContainer* NodeOf(const CView* view);
  static bool Qualifies(const CView* view);
  void SetChildrenShown(bool shown);
  void MoveFocusBy(bool forward);

  WeakRef<CView> body_;
  WeakRef<CTreeLayout> layout_;
  WeakRef<CTextElement> label_;
  std::u16string text_;
  int32_t last_height_ = -1;
  bool expandable_ = false;
  bool expanded_ = false;
  uint16_t collapsed_icon_ = 0, expanded_icon_ = 0, third_icon_ = 0, action_icon_ = 0, action_hover_icon_ = 0;
  bool suppressed_ = false;
  bool action_hover_ = false;
};

}  // namespace kova::toolkit
