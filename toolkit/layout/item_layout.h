#pragma once
// The layout objects of the containers. Each keeps the children it was told of, in the order it was told, and
// arranges them along one rule: a column or a row (CLinearLayout), a tree level (CTreeLayout), or rows that wrap
// around fixed obstacles (CFlowLayout). A child's removal takes it out of the list before the child goes.

#include <cstdint>
#include <unordered_set>
#include <vector>

#include "toolkit/core/layout.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {

class CView;

class CItemLayout : public CLayout {
 public:
  // Appends the child to the item list, then arranges.
  void ChildAdded(CView& view, CView& child) override;
  // Drops the child from the item list and arranges the others.
  void ChildRemoved(CView& view, CView& child) override;
  void AppendItem(CView* child);
  // Relinks the view's children in the item list's order (children not in the list stay in front), then arranges.
  void ReorderChildren(CView& view) override;
  // The listed children that are still alive, in list order.
  std::vector<CView*> Items() const;
  CView* ItemAt(int index) const;
  int IndexOf(const CView* child) const;
  int child_count() const { return static_cast<int>(items_.size()); }

 protected:
  // The child whose removal is being told: arranging skips it.
  bool Skips(const CView* child) const { return child == removing_; }

 private:
  std::vector<WeakRef<CView>> items_;
  std::unordered_set<const CView*> members_;
  const CView* removing_ = nullptr;
};

// Stacks the visible children that are not pinned along y (vertical) or x, from start, spacing apart.
class CLinearLayout final : public CItemLayout {
 public:
  explicit CLinearLayout(bool vertical = false) : vertical_(vertical) {}
  void Arrange(CView& view) override;
  // A child appended last, or one whose extent along the axis changed, moves only the children from it on.
  void ChildAdded(CView& view, CView& child) override;
  void ChildChanged(CView& view, CView& child, uint64_t change) override;
  void SetVertical(bool on) { vertical_ = on; }
  void SetStartOffset(int32_t start) { start_ = start; }
  void SetSpacing(int32_t spacing) { spacing_ = spacing; }
  bool vertical() const { return vertical_; }
  int32_t start() const { return start_; }
  int32_t spacing() const { return spacing_; }

 private:
  void ArrangeFrom(CView& view, CView* from);

  bool vertical_;
  int32_t start_ = 0;
  int32_t spacing_ = 0;
};

// One level of a tree: every visible child at x = left + 20, stacked from top, spacing apart; the content extent is
// the stack's height plus top above and below it (-1 until arranged).
class CTreeLayout final : public CItemLayout {
 public:
  static constexpr int32_t kIndent = 20;
  void Arrange(CView& view) override;
  void SetLeftMargin(int32_t left) { left_ = left; }
  void SetTopMargin(int32_t top) { top_ = top; }
  void SetHorizontalGap(int32_t gap) { third_ = gap; }
  void SetSpacing(int32_t spacing) { spacing_ = spacing; }
  int32_t content_extent() const { return content_extent_; }
  int current_index() const { return current_index_; }
  void set_current_index(int index) { current_index_ = index; }

 private:
  int32_t left_ = 0, top_ = 0, third_ = 0, spacing_ = 0;
  int32_t content_extent_ = -1;
  int current_index_ = 0;
};

// Places children left to right in rows that wrap (or, in mode 3, from the bottom right leftwards). Pinned children
// stay where they are and are obstacles for the others.
class CFlowLayout final : public CItemLayout {
 public:
  static constexpr uint32_t kFromBottomRight = 3;
  void Arrange(CView& view) override;
  void SetLeftMargin(int32_t v) { left_ = v; }
  void SetTopMargin(int32_t v) { top_ = v; }
  void SetHorizontalGap(int32_t v) { h_gap_ = v; }
  void SetVerticalGap(int32_t v) { v_gap_ = v; }
  void SetMode(uint32_t mode) { mode_ = mode; }
  // The height of the leading run of visible children plus the top margin twice; -1 until arranged.
  int32_t content_height() const { return content_height_; }

 private:
  int32_t left_ = 0, top_ = 0, h_gap_ = 0, v_gap_ = 0;
  uint32_t mode_ = 0;
  int32_t content_height_ = -1;
};

}  // namespace kova::toolkit
