#pragma once
// A row that scrolls sideways (the Advanced Mode tab bar is one). Children are made under GetContentView(); the
// arrows move the focus along the row, wrapping unless attribute 400 is set, scroll the focused child into view in
// 100 ms, and with attribute 388 send Enter to the child that takes the focus.

#include <cstdint>

#include "toolkit/containers/scroll_bar.h"
#include "toolkit/controls/control.h"
#include "toolkit/layout/item_layout.h"

namespace kova::toolkit {

class CHorizontalListContainer final : public CControl {
 public:
  static const ClassInfo kClass;
  explicit CHorizontalListContainer(CView* parent);

  bool HandleKey(EngineAction action) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return list_view_.get(); }

  CView* list_view() const { return list_view_.get(); }
  CLinearLayout* layout() const { return layout_.get(); }

 private:
  bool Move(bool forward);

  WeakRef<CScrollBar> bar_;
  WeakRef<CView> list_view_;
  WeakRef<CLinearLayout> layout_;
  bool activate_on_focus_ = false;
  bool no_wrap_ = false;
};

}  // namespace kova::toolkit
