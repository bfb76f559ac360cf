/*
 * Keeps an ordered list of weak references to a container's children and turns their sizes into
 * positions. The list serves lookup and reordering, while the three Arrange passes walk the view's
 * own sibling chain, so a new order takes effect once ReorderChildren has relinked that chain.
 * Sizes are read and not changed, and a coordinate is set only when it differs from the wanted
 * one. The tree and flow passes also leave behind the extent of their content.
 */
#include "toolkit/layout/item_layout.h"

#include <algorithm>

#include "toolkit/core/view.h"

namespace kova::toolkit {

void CItemLayout::ChildAdded(CView& view, CView& child) {
  AppendItem(&child);
  Arrange(view);
}

void CItemLayout::ChildRemoved(CView& view, CView& child) {
  // Entries whose child is already gone are swept out in the same pass.
  std::erase_if(items_, [&](const WeakRef<CView>& item) { return item.get() == &child || item.get() == nullptr; });
  members_.erase(&child);
  // The outer value is put back afterwards, so a removal told while another one is being arranged
  // does not end the outer one's skipping early.
  const CView* outer = removing_;
  removing_ = &child;
  Arrange(view);
  removing_ = outer;
}

void CItemLayout::AppendItem(CView* child) {
  // The set turns a second append of the same child into a no-op: it keeps its first place in the
  // list.
  if (child != nullptr && members_.insert(child).second) items_.emplace_back(child);
}

std::vector<CView*> CItemLayout::Items() const {
  std::vector<CView*> out;
  out.reserve(items_.size());
  for (const WeakRef<CView>& item : items_) {
    if (CView* v = item.get()) out.push_back(v);
  }
  return out;
}

CView* CItemLayout::ItemAt(int index) const {
  // Indexes count list slots, including those whose child has gone, so an index within range can
  // still give null. Items() leaves such slots out, and its positions can differ from these.
  if (index < 0 || index >= static_cast<int>(items_.size())) return nullptr;
  return items_[static_cast<size_t>(index)].get();
}

int CItemLayout::IndexOf(const CView* child) const {
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() == child) return static_cast<int>(i);
  }
  return -1;
}

void CItemLayout::ReorderChildren(CView& view) {
  const std::vector<CView*> items = Items();
  if (items.empty()) return;
  std::vector<CView*> order;
  // Unlisted children go first, in their present order; listed ones follow in list order, except
  // those that now belong to another parent.
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (members_.count(c) == 0) order.push_back(c);
  }
  for (CView* item : items) {
    if (item->GetParent() == &view) order.push_back(item);
  }
  view.ReorderChildren(order);
  Arrange(view);
}

void CLinearLayout::Arrange(CView& view) { ArrangeFrom(view, view.GetFirstChild()); }

void CLinearLayout::ChildAdded(CView& view, CView& child) {
  AppendItem(&child);
  // With no sibling behind it, the new child is the only one to place; a child inserted further
  // forward needs the whole pass.
  if (child.GetParent() == &view && child.GetNextSibling() == nullptr) {
    ArrangeFrom(view, &child);
  } else {
    Arrange(view);
  }
}

void CLinearLayout::ChildChanged(CView& view, CView& child, uint64_t change) {
  // Only position and size along the stacking axis matter. A child that was moved along it is put
  // back to its computed place, and the ones behind it follow.
  const uint64_t along = vertical_ ? (view_event::kY | view_event::kHeight) : (view_event::kX | view_event::kWidth);
  if ((change & along) == 0 || child.GetParent() != &view) return;
  ArrangeFrom(view, &child);
}

// The children before `from` stay where the last arrangement put them; `from` goes after the last of them that
// counts.
void CLinearLayout::ArrangeFrom(CView& /*view*/, CView* from) {
  // Walks back to the nearest sibling that takes up room; with none, the stack begins at start_.
  // In a column with spacing 5, a predecessor at y 10 with height 20 gives 10 + 20 + 5 = 35.
  int32_t pos = start_;
  for (CView* p = from != nullptr ? from->GetPrevSibling() : nullptr; p != nullptr; p = p->GetPrevSibling()) {
    if (!p->IsVisible() || p->IsPinned() || Skips(p)) continue;
    pos = (vertical_ ? p->GetY() + p->GetHeight() : p->GetX() + p->GetWidth()) + spacing_;
    break;
  }
  for (CView* c = from; c != nullptr; c = c->GetNextSibling()) {
    if (!c->IsVisible() || c->IsPinned() || Skips(c)) continue;
    if (vertical_) {
      if (c->GetY() != pos) c->SetY(pos);
      pos += c->GetHeight() + spacing_;
    } else {
      if (c->GetX() != pos) c->SetX(pos);
      pos += c->GetWidth() + spacing_;
    }
  }
}

// Unlike the linear layout, this one does not exempt pinned children: they are stacked too.
void CTreeLayout::Arrange(CView& view) {
  int32_t y = top_;
  bool any = false;
  int32_t min_top = 0, max_bottom = 0;
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (!c->IsVisible() || Skips(c)) continue;
    if (c->GetX() != left_ + kIndent) c->SetX(left_ + kIndent);
    if (c->GetY() != y) c->SetY(y);
    y += c->GetHeight() + spacing_;
    any = true;
  }
  // The extremes start from the first child when it shows, else from 0.
  const CView* first = view.GetFirstChild();
  if (first != nullptr && first->IsVisible() && !Skips(first)) {
    min_top = first->GetY();
    max_bottom = first->GetY() + first->GetHeight();
  }
  for (CView* c = view.GetFirstChild(); any && c != nullptr; c = c->GetNextSibling()) {
    if (!c->IsVisible() || Skips(c)) continue;
    min_top = std::min(min_top, c->GetY());
    max_bottom = std::max(max_bottom, c->GetY() + c->GetHeight());
  }
  // The spacing after the last child is not counted, since the extremes come from the children's
  // edges. With top 5, spacing 2 and two children of height 20, they sit at 5 and 27, and the
  // extent is 47 - 5 + 10 = 52.
  content_extent_ = max_bottom == min_top ? 0 : max_bottom - min_top + 2 * top_;
}

namespace {

// Edges are half-open, so boxes that merely touch do not overlap, and a box without area blocks
// nothing.
struct Box {
  int32_t x, y, width, height;
  bool Overlaps(const Box& o) const {
    if (width <= 0 || height <= 0 || o.width <= 0 || o.height <= 0) return false;
    return x < o.x + o.width && o.x < x + width && y < o.y + o.height && o.y < y + height;
  }
};

Box BoxOf(const CView& v) { return {v.GetX(), v.GetY(), v.GetWidth(), v.GetHeight()}; }

}  // namespace

// Visibility is not asked while placing, so a hidden child takes a place and is an obstacle like
// the others.
void CFlowLayout::Arrange(CView& view) {
  std::vector<CView*> order;
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (!Skips(c)) order.push_back(c);
  }
  const bool from_bottom_right = mode_ == kFromBottomRight;
  if (from_bottom_right) std::reverse(order.begin(), order.end());
  std::vector<Box> placed;
  // Pinned boxes go in before anything is placed, so that children ahead of them in the order
  // avoid them as well.
  for (CView* c : order) {
    if (c->IsPinned()) placed.push_back(BoxOf(*c));
  }
  for (CView* c : order) {
    if (c->IsPinned()) continue;
    const int32_t w = c->GetWidth(), h = c->GetHeight();
    // Every child starts from the same corner and is pushed along by what it hits. In a view 100
    // wide with zero margins, gaps of 5 and three 40x20 children, the first stays at 0,0 and the
    // second moves to x 45. The third goes to 45, then 90, where 130 exceeds 100, so it wraps to
    // 0,25.
    Box candidate =
        from_bottom_right ? Box{view.GetWidth() - w - 10, view.GetHeight() - h, w, h} : Box{left_, top_, w, h};
    // Each step moves the candidate past an obstacle; the bound only guards against gaps that move it back.
    for (size_t steps = 0; steps < 4 * (placed.size() + 1) * (placed.size() + 1); ++steps) {
      const auto hit = std::find_if(placed.begin(), placed.end(), [&](const Box& b) { return candidate.Overlaps(b); });
      if (hit == placed.end()) break;
      if (from_bottom_right) {
        candidate.x = hit->x - w - 15;
        if (candidate.x < 0) {
          candidate.x = left_;
          candidate.y = v_gap_ + hit->y + hit->height;
        }
      } else {
        candidate.x = h_gap_ + hit->x + hit->width;
        if (w + candidate.x > view.GetWidth()) {
          candidate.x = left_;
          candidate.y = v_gap_ + hit->y + hit->height;
        }
      }
    }
    if (c->GetX() != candidate.x) c->SetX(candidate.x);
    if (c->GetY() != candidate.y) c->SetY(candidate.y);
    placed.push_back(candidate);
  }
  bool any = false;
  int32_t t = 0, b = 0;
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (Skips(c)) continue;
    // The first hidden child ends the measuring, even if visible ones follow it.
    if (!c->IsVisible()) break;
    t = any ? std::min(t, c->GetY()) : c->GetY();
    b = any ? std::max(b, c->GetY() + c->GetHeight()) : c->GetY() + c->GetHeight();
    any = true;
  }
  content_height_ = t == b ? 0 : b - t + 2 * top_;
}

}  // namespace kova::toolkit
