#pragma once
// The standing pointer listener: finds the view under the pointer, keeps the hovered and the pressed view,
// recognises clicks and moves the key focus on a click. It owns the focus group, the standing key listener.

#include <optional>
#include <vector>

#include "toolkit/core/focus_group.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/ui_app.h"

namespace kova::toolkit {

class CView;

class CPointerDispatcher final : public CPointerListener {
 public:
  // A release within this many pixels of the press on both axes is a click.
  static constexpr int32_t kClickSlop = 20;

  CPointerDispatcher();

  void Move(int32_t x, int32_t y) override;
  void LeftDown(int32_t x, int32_t y) override;
  void LeftUp(int32_t x, int32_t y) override;
  void RightDown(int32_t x, int32_t y) override;
  void RightUp(int32_t x, int32_t y) override;
  void ThirdButton(int32_t x, int32_t y) override;
  void ClearHover() override { hovered_.reset(); }
  void CancelGesture() override;

  CView* root() const { return root_.get(); }
  void SetRoot(CView* root) { root_ = root; }
  // Remembers the current root before a new one is set (the screens of nested setup runs).
  void PushRoot() { root_stack_.push_back(root_); }

  CView* pressed() const { return pressed_.get(); }
  CView* hovered() const { return hovered_.get(); }
  CFocusGroup& focus_group() { return focus_group_; }

 private:
  Ref<CView> Hit(int32_t x, int32_t y) const;

  WeakRef<CView> root_;
  std::vector<WeakRef<CView>> root_stack_;
  WeakRef<CView> pressed_;
  WeakRef<CView> hovered_;
  struct Point {
    int32_t x, y;
  };
  std::optional<Point> press_;
  CFocusGroup focus_group_;
};

CPointerDispatcher& GetPointerDispatcher();

}  // namespace kova::toolkit
