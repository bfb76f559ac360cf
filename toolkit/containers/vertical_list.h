#pragma once
// The scrolling column of a settings page, a popup list or a tree page. Rows are controls made under
// GetContentView(); a vertical CLinearLayout stacks them in a content view that moves up and down inside the
// clipped viewport, a scroll bar drags and flings it, and the arrow, page, home and end keys move the focus from row
// to row, scrolling so that the focused row stays in sight (with attribute 347 as the margin). The content's height
// follows its rows in the deferred updates of the pass (FitContent).

#include <cstdint>

#include "toolkit/containers/scroll_bar.h"
#include "toolkit/controls/control.h"
#include "toolkit/layout/item_layout.h"

namespace kova::toolkit {

// The list's content view: a plain view that containers recognise by its class.
class CListContentView final : public CView {
 public:
  static const ClassInfo kClass;
  static Ref<CListContentView> Create(CView* parent);
  static bool Is(const CView* view) { return view != nullptr && view->GetViewClass() == &kClass; }
  const ClassInfo* GetViewClass() const override { return &kClass; }

 private:
  explicit CListContentView(CView* parent) : CView(parent) {}
};

class CVerticalListContainer : public CControl {
 public:
  static const ClassInfo kClass;
  explicit CVerticalListContainer(CView* parent);

  bool HandleKey(EngineAction action) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;
  void SetProperties(AttributeList list) override;
  CView* GetContentView() override { return list_view_.get(); }

  CView* viewport() const { return content_view(); }
  CView* list_view() const { return list_view_.get(); }
  CScrollBar* scroll_bar() const { return bar_.get(); }
  CLinearLayout* layout() const { return layout_.get(); }
  // The content view's height follows its rows (the bottom of the lowest visible one); the deferred updates of each
  // pass run it, and so may a caller that needs the height at once.
  void FitContent();

 private:
  int32_t Margin(bool horizontal_scale) const;
  bool PageUp();
  bool PageDown();
  void FocusFirstRowInFrame();

  WeakRef<CScrollBar> bar_;
  WeakRef<CView> list_view_;
  WeakRef<CLinearLayout> layout_;
};

}  // namespace kova::toolkit
