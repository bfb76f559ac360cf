#pragma once
// The contract between a view and the layout object that arranges its children.

#include <cstdint>

#include "toolkit/core/ref.h"

namespace kova::toolkit {

class CView;

class CLayout : public CRefCounted {
 public:
  virtual void Arrange(CView& view) = 0;
  virtual void ChildAdded(CView& /*view*/, CView& /*child*/) {}
  // Called while the child is still alive and linked, before it is destroyed.
  virtual void ChildRemoved(CView& /*view*/, CView& /*child*/) {}
  // One child's x, y, width or height (the view_event bit) changed; a layout that knows what that moves may do less
  // than a whole Arrange, with the same result.
  virtual void ChildChanged(CView& view, CView& /*child*/, uint64_t /*change*/) { Arrange(view); }
  // Relinks the view's children in the order the layout keeps them (when it keeps one), then arranges.
  virtual void ReorderChildren(CView& /*view*/) {}
};

}  // namespace kova::toolkit
