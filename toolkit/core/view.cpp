/*
 * Keeps the tree of views: a sibling list under each parent, with a count held on the children,
 * and screen positions stored absolute and pushed down whenever a view moves. Setters record the
 * area the view covered, change the field and then tell the render manager, the listeners, the
 * owner element and the parent's layout, in an order that matters. Layout runs are guarded by
 * flags, so that a layout moving children does not start itself again, and can be held and done
 * once at the end. The rest answers hit tests and focus searches over the tree and hands input,
 * timers and notifications to the owner element. Calls out of a view may drop the last count on
 * it, which is why many methods first take a count on themselves.
 */
#include "toolkit/core/view.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "toolkit/core/layer.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

// The bounding box, on whole pixels and one pixel wider on every side, of a rectangle turned about a point.
Rect RotatedBox(const Rect& r, int32_t degrees, double cx, double cy) {
  // An empty rectangle comes back as it is, without the extra pixel. Otherwise the four corners
  // are turned and their extremes taken: a square from 0 to 10 turned by 45 degrees about (5, 5)
  // reaches from about -2.07 to 12.07, is rounded outwards to -3 and 13, and ends as -4 to 14.
  if (r.IsEmpty()) return r;
  const double angle = degrees * std::numbers::pi / 180.0;
  const double c = std::cos(angle), s = std::sin(angle);
  double min_x = 1e30, min_y = 1e30, max_x = -1e30, max_y = -1e30;
  for (const auto& [px, py] : {std::pair{r.left, r.top}, {r.right, r.top}, {r.left, r.bottom}, {r.right, r.bottom}}) {
    // With y growing downwards, positive degrees turn clockwise on the screen.
    const double x = cx + (px - cx) * c - (py - cy) * s;
    const double y = cy + (px - cx) * s + (py - cy) * c;
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  return Rect{static_cast<float>(std::floor(min_x)), static_cast<float>(std::floor(min_y)),
              static_cast<float>(std::ceil(max_x)), static_cast<float>(std::ceil(max_y))}
      .Outset(1);
}

Ref<CView> CView::Create(CView* parent) { return Ref<CView>(new CView(parent)); }

// The foreground colour is copied once, at creation: a later change of the parent's colour does
// not reach the child.
CView::CView(CView* parent) {
  if (parent != nullptr) {
    foreground_ = parent->foreground_;
    parent->AppendChild(this);
  }
}

CView::~CView() {
  // The layout goes first, so none is attached while the children leave.
  layout_.reset();
  // Each child is detached before its count drops, so it does not try to leave this view again.
  while (CView* child = first_child_) {
    // Unlinking moves first_child_ on, which is what ends the loop.
    Unlink(child);
    child->parent_ = nullptr;
    child->Release();
  }
  layer_.reset();
  cache_.reset();
  if (parent_ != nullptr) parent_->Unlink(this);
  if (owner_) {
    owner_->DetachView();
    owner_.reset();
  }
  listeners_.clear();
  // Both counts serve as shortcuts that skip whole walks when they are zero, so a view that dies
  // turned or caching has to give its share back.
  if (rotation_ != 0) --rotated_views_;
  if (cache_subtree_) --caching_views_;
}

int CView::ChildCount() const {
  int count = 0;
  for (const CView* c = first_child_; c != nullptr; c = c->next_sibling_) ++count;
  return count;
}

// Puts the child last, which is in front of its siblings, and takes it from its old parent if it
// has one; a child of this same view just moves to the end. The layout hears nothing of it here:
// NotifyChildAdded is the separate call for that.
CView* CView::AppendChild(CView* child) {
  if (child == nullptr || child == this) return child;
  // The new count comes before the old parent's is released; otherwise that release could destroy
  // the child in the middle of the move.
  child->AddRef();
  if (CView* old = child->parent_) {
    old->Unlink(child);
    child->parent_ = nullptr;
    child->Release();
  }
  child->next_sibling_ = nullptr;
  child->prev_sibling_ = last_child_;
  if (last_child_ != nullptr) {
    last_child_->next_sibling_ = child;
  } else {
    first_child_ = child;
  }
  last_child_ = child;
  child->SetParent(this);
  return child;
}

void CView::NotifyChildAdded(CView* child) {
  // The local count keeps the layout alive even if its callback installs another one through
  // SetLayout.
  if (const Ref<CLayout> layout = layout_; layout && child != nullptr) layout->ChildAdded(*this, *child);
}

void CView::RemoveChild(CView* child) {
  if (child == nullptr || child->parent_ != this) return;
  const Ref<CView> keep(this);
  // The layout forgets the child while it is still whole.
  if (const Ref<CLayout> layout = layout_) layout->ChildRemoved(*this, *child);
  // The layout's callback may itself have removed or moved the child. Going on then would release
  // a count this view no longer holds.
  if (child->parent_ != this) return;
  // The area is recorded while the child is still linked, because hidden, clipping and turned
  // ancestors are found through parent_.
  child->AddSubtreeRegion();
  Unlink(child);
  child->parent_ = nullptr;
  child->Release();
}

// Repairs only the list. parent_ and the count stay as they are, so that reordering can link the
// child in again; callers that let the child go must clear parent_ and release it themselves.
void CView::Unlink(CView* child) {
  if (first_child_ == child) first_child_ = child->next_sibling_;
  if (last_child_ == child) last_child_ = child->prev_sibling_;
  if (child->prev_sibling_ != nullptr) child->prev_sibling_->next_sibling_ = child->next_sibling_;
  if (child->next_sibling_ != nullptr) child->next_sibling_->prev_sibling_ = child->prev_sibling_;
  child->next_sibling_ = child->prev_sibling_ = nullptr;
}

// Brings the listed children to the front of the list in the given order; the others follow in the
// order they had. insert_before is the first child not yet placed. With children A B C D and the
// order C, B: C goes before A, then B goes before A, giving C B A D. Null entries and children of
// other views are skipped, and the layout is not run.
void CView::ReorderChildren(std::span<CView* const> order) {
  CView* insert_before = first_child_;
  for (CView* child : order) {
    if (child == nullptr || child->parent_ != this) continue;
    if (child == insert_before) {
      insert_before = child->next_sibling_;
      continue;
    }
    Unlink(child);
    child->next_sibling_ = insert_before;
    child->prev_sibling_ = insert_before != nullptr ? insert_before->prev_sibling_ : last_child_;
    if (child->prev_sibling_ != nullptr) {
      child->prev_sibling_->next_sibling_ = child;
    } else {
      first_child_ = child;
    }
    if (insert_before != nullptr) {
      insert_before->prev_sibling_ = child;
    } else {
      last_child_ = child;
    }
  }
  AddSubtreeRegion();
}

void CView::BringChildToFront(CView* child) {
  if (child == nullptr || child->parent_ != this || child == last_child_) return;
  Unlink(child);
  // The child was not the last one, so another child is still last after the unlinking and
  // last_child_ cannot be null here.
  child->prev_sibling_ = last_child_;
  last_child_->next_sibling_ = child;
  last_child_ = child;
  child->AddSubtreeRegion();
}

void CView::BringToFront() {
  if (parent_ != nullptr) parent_->BringChildToFront(this);
  // The event fires even when the view was already in front or has no parent.
  FireEvent(view_event::kBroughtToFront);
}

void CView::SendChildToBack(CView* child) {
  if (child == nullptr || child->parent_ != this || child == first_child_) return;
  Unlink(child);
  child->next_sibling_ = first_child_;
  first_child_->prev_sibling_ = child;
  first_child_ = child;
  child->AddSubtreeRegion();
}

void CView::SendToBack() {
  if (parent_ != nullptr) parent_->SendChildToBack(this);
}

// Searches depth first, the view itself before its children, so with duplicate ids the first in
// that order wins.
CView* CView::FindById(int32_t id) {
  if (id_ == id) return this;
  for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
    if (CView* found = c->FindById(id)) return found;
  }
  return nullptr;
}

// A view is not its own ancestor, and null gives false.
bool CView::IsAncestorOf(const CView* view) const {
  for (const CView* v = view != nullptr ? view->parent_ : nullptr; v != nullptr; v = v->parent_) {
    if (v == this) return true;
  }
  return false;
}

void CView::SetOwner(CElement* element) {
  if (owner_.get() == element) return;
  // The old element is detached while the view still holds its count on it.
  if (owner_) owner_->DetachView();
  owner_ = Ref<CElement>(element);
  if (element != nullptr) element->view_ = this;
}

void CView::SetParent(CView* parent) {
  parent_ = parent;
  if (parent_ != nullptr) {
    // A subtree may have been built before it was attached, when its marks could climb only as far
    // as its own root. They are carried on up the new ancestors here.
    if (layers_below_) parent_->NoteLayerBelow();
    if (aligned_below_) parent_->NoteAlignedBelow();
  }
  UpdateScreenPosition(Axis::kX);
  UpdateScreenPosition(Axis::kY);
  PushScreenDown(Axis::kX);
  PushScreenDown(Axis::kY);
  GetRenderManager().MarkViewDirty(*this);
  AddSubtreeRegion();
}

// Geometry ---------------------------------------------------------------------------------------------------------

Rect CView::GetBounds() const {
  return Rect::FromSize(static_cast<float>(screen_x_), static_cast<float>(screen_y_), static_cast<float>(width_),
                        static_cast<float>(height_));
}

int32_t& CView::Position(Axis axis) { return axis == Axis::kX ? x_ : y_; }
int32_t& CView::ScreenPosition(Axis axis) { return axis == Axis::kX ? screen_x_ : screen_y_; }

void CView::UpdateScreenPosition(Axis axis) {
  // The parent's stored screen position has to be current already: with the parent at 100 and an
  // offset of 20 the result is 120. Updates therefore run from the top down.
  ScreenPosition(axis) = (parent_ != nullptr ? parent_->ScreenPosition(axis) : 0) + Position(axis);
}

void CView::PushScreenDown(Axis axis) {
  for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
    // The child's own position comes before the recursion, since its children add their offsets to
    // it.
    c->UpdateScreenPosition(axis);
    if (c->dirty_ && !c->IsCulled()) GetRenderManager().MarkViewDirty(*c);
    c->PushScreenDown(axis);
  }
}

void CView::InvalidateAncestorCaches() {
  // Without a caching view anywhere the climb is pointless. Otherwise it goes all the way up, as
  // caches can be nested, and starts at the parent: the view's own cache keeps its state.
  if (caching_views_ == 0) return;
  for (CView* v = parent_; v != nullptr; v = v->parent_) {
    if (v->cache_subtree_) v->cache_valid_ = false;
  }
}

// Measures all that the subtree may draw before its ancestors turn it. Visible children count only
// when they are not clipped, since only then can they stick out. The turned box is added to the
// upright one rather than replacing it, so the result may be larger than what is drawn but covers
// both.
Rect CView::DirtyBounds() const {
  Rect r = GetBounds();
  if (dirty_margin_enabled_) r = r.Outset(static_cast<float>(dirty_margin_));
  if (!clip_children_) {
    for (const CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
      if (c->visible_) r = r.United(c->DirtyBounds());
    }
  }
  if (rotation_ != 0) r = r.United(RotatedBox(r, rotation_, screen_x_ + pivot_x_, screen_y_ + pivot_y_));
  return r;
}

Rect CView::ScreenArea(Rect r) const {
  // The view's own rotation is not applied here; DirtyBounds has already done that. The ancestors
  // are taken from the nearest outwards, each turning the box that the one before produced.
  if (!AnyRotated()) return r;
  // Ancestors that rotate turn this view's pixels with them.
  for (const CView* a = parent_; a != nullptr; a = a->parent_) {
    if (a->rotation_ != 0) r = RotatedBox(r, a->rotation_, a->screen_x_ + a->pivot_x_, a->screen_y_ + a->pivot_y_);
  }
  return r;
}

void CView::AddSubtreeRegion() {
  if (!visible_) return;
  CRenderManager& manager = GetRenderManager();
  // Once the whole screen is to be composited, no area needs measuring (building a long page relies on it).
  if (manager.WholeScreenDirty()) return;
  // Under a hidden ancestor nothing of the subtree is drawn, and showing the ancestor adds its whole area: a page
  // that is built or updated while hidden measures nothing.
  const CView* clip = nullptr;
  // Once the view or an ancestor below the clip is turned, its upright bounds no longer tell what
  // it covers, and the shortcut further down must not be used.
  bool turned_below_clip = rotation_ != 0;
  for (const CView* a = parent_; a != nullptr; a = a->parent_) {
    if (!a->visible_) return;
    // After the clip is found, the walk goes on only to look for a hidden ancestor.
    if (clip != nullptr) continue;
    if (a->clip_children_) {
      clip = a;
    } else if (a->rotation_ != 0) {
      turned_below_clip = true;
    }
  }
  // The subtree is drawn inside its clipping ancestor: a view that covers that ancestor (a list's content, rows and
  // all) covers all it can draw, and its descendants need no measuring.
  if (clip != nullptr && !turned_below_clip && GetBounds().Contains(clip->GetBounds())) {
    // For list content from y -300 to 4700 inside a list from 100 to 500, only the list's 400 rows
    // are added. If the clipping ancestor is itself turned, ScreenArea applies that, as it is
    // among this view's ancestors.
    manager.AddDirtyRect(ScreenArea(clip->GetBounds()));
    return;
  }
  manager.AddDirtyRect(ScreenArea(DirtyBounds()));
}

void CView::SetX(int32_t x) { SetPosition(Axis::kX, x); }
void CView::SetY(int32_t y) { SetPosition(Axis::kY, y); }

void CView::SetPosition(Axis axis, int32_t value) {
  const Ref<CView> keep(this);
  const uint64_t event = axis == Axis::kX ? view_event::kX : view_event::kY;
  const bool changed = value != Position(axis);
  // The old area must be recorded before the position changes, as it is measured from the stored
  // screen position.
  AddSubtreeRegion();
  Position(axis) = value;
  UpdateScreenPosition(axis);
  PushScreenDown(axis);
  // In the same place the subtree covers the area just recorded.
  if (changed) AddSubtreeRegion();
  if (dirty_) GetRenderManager().MarkViewDirty(*this);
  InvalidateAncestorCaches();
  FireEvent(event);
  if (const Ref<CElement> owner = owner_) {
    if (axis == Axis::kX) {
      owner->OnXChanged();
    } else {
      owner->OnYChanged();
    }
  }
  // Setting the same value again still fires the event and calls the owner, but does not reach the
  // parent. With no_relayout_on_change_ set, the parent still fits its size to the children but
  // leaves the siblings where they are.
  if (changed && parent_ != nullptr) parent_->FitAndRelayoutFor(*this, event, !no_relayout_on_change_);
}

void CView::SetWidth(int32_t width) { SetExtent(Axis::kX, width); }
void CView::SetHeight(int32_t height) { SetExtent(Axis::kY, height); }

// Sets one extent and then works outwards: its own children are arranged first, then the parent's
// layout hears of it, then the alignment is redone. Even an unchanged value runs these steps; only
// the final fit of the parent needs a real change.
void CView::SetExtent(Axis axis, int32_t value) {
  const Ref<CView> keep(this);
  const uint64_t event = axis == Axis::kX ? view_event::kWidth : view_event::kHeight;
  int32_t& extent = axis == Axis::kX ? width_ : height_;
  const bool changed = value != extent;
  AddSubtreeRegion();
  extent = value;
  Relayout();
  if (parent_ != nullptr) parent_->RelayoutFor(*this, event);
  DropLayer();
  // Centre and end alignment depend on the size, and aligned views below depend on this one's.
  ApplyAlign();
  GetRenderManager().MarkViewDirty(*this);
  FireEvent(event);
  if (const Ref<CElement> owner = owner_) {
    if (axis == Axis::kX) {
      owner->OnWidthChanged();
    } else {
      owner->OnHeightChanged();
    }
  }
  if (changed && parent_ != nullptr) parent_->FitAndRelayoutFor(*this, event, !no_relayout_on_change_);
  // This comes last because the layouts and the alignment above may still have moved the view.
  if (keep_inside_clip_) KeepInsideClip();
}

// Each of the four steps runs its own events and layout work. The sizes come last and redo the
// alignment, so a view with an alignment ends where that puts it, not at the x or y given here.
void CView::SetBounds(int32_t x, int32_t y, int32_t width, int32_t height) {
  SetX(x);
  SetY(y);
  SetWidth(width);
  SetHeight(height);
}

void CView::SetRotation(int32_t degrees) {
  AddSubtreeRegion();
  // The count moves only when the angle goes from zero to non-zero or back: 0 to 90 adds one, 90
  // to 45 changes nothing, 45 to 0 takes one off. An angle of 360 still counts as turned.
  if ((rotation_ != 0) != (degrees != 0)) rotated_views_ += degrees != 0 ? 1 : -1;
  rotation_ = degrees;
  AddSubtreeRegion();
  InvalidateAncestorCaches();
}

void CView::SetPivotX(int32_t x) {
  // The pivot is an offset from the view's top left corner. Moving it shifts a turned view, so the
  // area is recorded both before and after.
  AddSubtreeRegion();
  pivot_x_ = x;
  AddSubtreeRegion();
}

void CView::SetPivotY(int32_t y) {
  AddSubtreeRegion();
  pivot_y_ = y;
  AddSubtreeRegion();
}

void CView::SetAlign(Align horizontal, Align vertical) {
  h_align_ = horizontal;
  v_align_ = vertical;
  if (horizontal != Align::kNone || vertical != Align::kNone) NoteAlignedBelow();
  ApplyAlign();
  GetRenderManager().MarkViewDirty(*this);
}

void CView::SetHAlign(Align align) { SetAlign(align, v_align_); }
void CView::SetVAlign(Align align) { SetAlign(h_align_, align); }

// In a parent 200 wide, a view 50 wide with a margin of 10 goes to 10 at the start, 75 in the
// centre and 140 at the end; the centre ignores the margin. Without a parent, the parent's size
// counts as 0.
void CView::ApplyAlign() {
  const int32_t parent_width = parent_ != nullptr ? parent_->width_ : 0;
  const int32_t parent_height = parent_ != nullptr ? parent_->height_ : 0;
  switch (h_align_) {
    case Align::kStart:
      SetX(margin_x_);
      break;
    case Align::kCentre:
      SetX((parent_width - width_) / 2);
      break;
    case Align::kEnd:
      SetX(parent_width - margin_x_ - width_);
      break;
    case Align::kNone:
      break;
  }
  switch (v_align_) {
    case Align::kStart:
      SetY(margin_y_);
      break;
    case Align::kCentre:
      SetY((parent_height - height_) / 2);
      break;
    case Align::kEnd:
      SetY(parent_height - margin_y_ - height_);
      break;
    case Align::kNone:
      break;
  }
  // Then every aligned view below, depth first; a subtree without one has nothing to place (a long page's rows).
  for (CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
    if (c->aligned_below_) c->ApplyAlign();
  }
}

void CView::NoteAlignedBelow() {
  // A marked view has only marked ancestors, so the climb can stop at the first mark. SetParent
  // keeps this true when a subtree is attached.
  for (CView* v = this; v != nullptr && !v->aligned_below_; v = v->parent_) v->aligned_below_ = true;
}

// Measures the visible children by their offsets in this view, starting from 0, so children at
// negative positions do not enlarge it. The allowances apply to the width only: a rightmost edge
// of 180 with allowances of 8 and 8 gives a width of 196.
void CView::FitToContent() {
  if (!auto_size_ && !auto_width_ && !auto_height_) return;
  int32_t right = 0, bottom = 0;
  for (const CView* c = first_child_; c != nullptr; c = c->next_sibling_) {
    if (!c->visible_) continue;
    right = std::max(right, c->width_ + c->x_);
    bottom = std::max(bottom, c->height_ + c->y_);
  }
  if (right != width_ && (auto_size_ || auto_width_)) SetWidth(right + fit_allowance_left_ + fit_allowance_right_);
  if (bottom != height_ && (auto_size_ || auto_height_)) SetHeight(bottom);
}

void CView::FitAndRelayout(bool relayout) {
  // While the layout is held, only the fact that work is due is kept, not what it was;
  // ReleaseLayout then does everything once.
  if (layout_holds_ > 0) {
    layout_held_work_ = true;
    return;
  }
  // While the layout moves the children, the fit waits for it to finish: once for all of them.
  if (arranging_) {
    fit_pending_ = true;
    return;
  }
  const Ref<CView> keep(this);
  // The fit comes first, so that the layout places the children in the new size.
  FitToContent();
  if (relayout) Relayout();
}

void CView::FitAndRelayoutFor(CView& child, uint64_t change, bool relayout) {
  if (layout_holds_ > 0) {
    layout_held_work_ = true;
    return;
  }
  if (arranging_) {
    fit_pending_ = true;
    return;
  }
  const Ref<CView> keep(this);
  FitToContent();
  if (relayout) RelayoutFor(child, change);
}

void CView::RelayoutFor(CView& child, uint64_t change) {
  if (layout_holds_ > 0) {
    layout_held_work_ = true;
    return;
  }
  if (const Ref<CLayout> layout = layout_; layout && !arranging_) {
    const Ref<CView> keep(this);
    // The layout moves children through their setters, and those call back into this view. The
    // flag turns such calls into a pending fit instead of another layout run.
    arranging_ = true;
    layout->ChildChanged(*this, child, change);
    arranging_ = false;
    if (fit_pending_) {
      // Cleared before the fit, because a changed size arranges the children again and may set the
      // flag anew.
      fit_pending_ = false;
      FitToContent();
    }
  }
  FireEvent(view_event::kRearranged);
}

void CView::Relayout() {
  if (layout_holds_ > 0) {
    layout_held_work_ = true;
    return;
  }
  if (const Ref<CLayout> layout = layout_; layout && !arranging_) {
    const Ref<CView> keep(this);
    Arrange(*layout);
  }
  // Listeners are told even when no layout is set or when one is already running.
  FireEvent(view_event::kRearranged);
}

void CView::ReleaseLayout() {
  // Holds are counted: with two of them, the first release does nothing and the second does the
  // work, if any was asked for meanwhile. A release without a hold is ignored.
  if (layout_holds_ == 0 || --layout_holds_ > 0 || !layout_held_work_) return;
  layout_held_work_ = false;
  const Ref<CView> keep(this);
  Relayout();
  FitToContent();
}

// The caller must hold a count on the layout, since a child's change during the run may replace
// layout_.
void CView::Arrange(CLayout& layout) {
  arranging_ = true;
  layout.Arrange(*this);
  arranging_ = false;
  if (fit_pending_) {
    fit_pending_ = false;
    FitToContent();
  }
}

CLayout* CView::SetLayout(Ref<CLayout> layout) {
  // Null does not remove the layout; it only returns the present one. A layout set while another
  // is arranging is stored but not run at once.
  if (!layout) return layout_.get();
  layout_ = std::move(layout);
  if (!arranging_) {
    const Ref<CView> keep(this);
    const Ref<CLayout> hold = layout_;
    Arrange(*hold);
  }
  return layout_.get();
}

// Without a clipping ancestor the root view stands in, which may be null.
CView* CView::GetClipAncestor() const {
  for (CView* v = parent_; v != nullptr; v = v->parent_) {
    if (v->clip_children_) return v;
  }
  return GetRenderManager().root_view();
}

void CView::KeepInsideClip() {
  const CView* ancestor = GetClipAncestor();
  if (ancestor == nullptr) return;
  const Rect a = ancestor->GetBounds();
  const Rect b = GetBounds();
  if (!a.IsEmpty() && !b.IsEmpty() && a.Contains(b)) return;
  // The left edge is tested before the right. In an ancestor from 0 to 800, a view from 700 to 900
  // gets dx = -100. The difference is taken on the screen but can be added to x_, as both shift by
  // the same amount.
  const float dx = a.left > b.left ? a.left - b.left : (b.right > a.right ? a.right - b.right : 0);
  const float dy = a.top > b.top ? a.top - b.top : (b.bottom > a.bottom ? a.bottom - b.bottom : 0);
  SetX(x_ + static_cast<int32_t>(dx));
  SetY(y_ + static_cast<int32_t>(dy));
}

// Style ------------------------------------------------------------------------------------------------------------

void CView::SetAlpha(uint8_t alpha) {
  alpha_ = alpha;
  // Unlike the colour setters, this does not mark the view dirty: only its place is recorded, and
  // caches above that contain it become invalid.
  AddSubtreeRegion();
  InvalidateAncestorCaches();
}

uint8_t CView::GetEffectiveAlpha() const {
  uint32_t alpha = alpha_;
  // Inside a subtree cache that is being built, alpha counts from the caching view, which applies its own when
  // the cache is drawn.
  for (const CView* v = parent_; v != nullptr && !v->building_cache_; v = v->parent_) alpha = alpha * v->alpha_ / 255;
  return static_cast<uint8_t>(alpha);
}

void CView::SetBgColour(uint32_t argb) {
  background_ = argb;
  has_content_ = true;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::SetForeground(uint32_t argb) {
  foreground_ = argb;
  has_content_ = true;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::SetVisible(bool visible) {
  const Ref<CView> keep(this);
  // A hidden view's place must be composited again without it.
  if (!visible) AddSubtreeRegion();
  // AddSubtreeRegion ignores a hidden view, so hiding has to record the area before this line and
  // showing after it.
  visible_ = visible;
  if (visible) AddSubtreeRegion();
  GetRenderManager().MarkViewDirty(*this);
  Relayout();
  // Showing or hiding a child moves what comes after it, both ways.
  if (parent_ != nullptr) {
    // All four bits are passed, since to the siblings a view that appears or vanishes is a change
    // of both place and size.
    parent_->RelayoutFor(*this, view_event::kX | view_event::kY | view_event::kWidth | view_event::kHeight);
  }
}

void CView::SetClipChildren(bool on) {
  // Recorded with the old setting: children that stuck out while unclipped are still counted in
  // the area they leave.
  AddSubtreeRegion();
  clip_children_ = on;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::ChangeBackgroundPart(bool& part, bool on) {
  part = on;
  // Switching a part off leaves has_content_ set, since other parts may still need it.
  if (on) has_content_ = true;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::SetDrawShadow(bool on) { ChangeBackgroundPart(draw_shadow_, on); }
void CView::SetDrawBorder(bool on) { ChangeBackgroundPart(draw_border_, on); }
void CView::SetDrawFill(bool on) { ChangeBackgroundPart(draw_fill_, on); }

void CView::SetScale(float scale) {
  scale_ = scale;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::SetDirtyMargin(bool enabled, int32_t margin) {
  // The area is recorded under the old margin and the new, so a shrinking margin leaves nothing
  // behind.
  AddSubtreeRegion();
  dirty_margin_enabled_ = enabled;
  dirty_margin_ = margin;
  AddSubtreeRegion();
  InvalidateAncestorCaches();
}

void CView::SetCacheSubtree(bool on) {
  // The count follows real changes only, while the cache is dropped on each call, even one that
  // repeats the present setting.
  if (cache_subtree_ != on) caching_views_ += on ? 1 : -1;
  cache_subtree_ = on;
  cache_valid_ = false;
  AddSubtreeRegion();
}

void CView::SetColourMatrix(const std::array<float, 20>& matrix, bool enabled) {
  colour_matrix_ = matrix;
  colour_matrix_enabled_ = enabled;
  AddSubtreeRegion();
}

void CView::SetImage(SharedImage image) {
  image_ = std::move(image);
  // A null image takes the picture away and sets its size to 0.
  image_width_ = image_ ? ImageWidth(*image_) : 0;
  image_height_ = image_ ? ImageHeight(*image_) : 0;
  Invalidate();
}

void CView::SetImageById(const efi::Guid& package, uint16_t id) { SetImage(GetImageCache().GetImageById(package, id)); }

void CView::SetImageByPath(std::string_view path) { SetImage(GetImageCache().GetImageByPath(path)); }

void CView::SetImageFromBuffer(ByteView pixels, const efi::Guid& name) {
  // The pixels are taken to have the view's present width and height, so the size must be set
  // before this call.
  SetImage(GetImageCache().GetImageFromBuffer(pixels, width_, height_, name));
}

void CView::ShowImage(bool on) {
  show_image_ = on;
  if (on) has_content_ = true;
  Invalidate();
}

void CView::InvalidateRegion() { GetRenderManager().AddDirtyRegion(*this); }

void CView::Invalidate() {
  dirty_ = true;
  GetRenderManager().MarkViewDirty(*this);
}

void CView::MarkDirty() {
  // Sets the flag and tells the listeners, but unlike Invalidate does not itself register the view
  // with the render manager.
  FireEvent(view_event::kDirty);
  dirty_ = true;
}

void CView::DropLayer() { layer_.reset(); }

// Hit testing and focus search --------------------------------------------------------------------------------------

bool CView::HitTest(int32_t x, int32_t y) const {
  // The right and bottom edges are outside: a view at 100 with a width of 10 takes x from 100 to
  // 109, so neighbours that touch never both match.
  return screen_x_ <= x && x < screen_x_ + width_ && screen_y_ <= y && y < screen_y_ + height_;
}

bool CView::IsOnScreen() const {
  const CView* root = GetRenderManager().root_view();
  return root != nullptr && GetBounds().Overlaps(root->GetBounds());
}

// Walks the children from last to first, so the frontmost view under the point wins. The
// interactive filter is applied by each parent to what its child returns; the view the search
// starts at is therefore returned when the point is inside it, interactive or not.
CView* CView::ViewAt(int32_t x, int32_t y, bool interactive_only) {
  if (!visible_) return nullptr;
  const bool inside = HitTest(x, y);
  if (!clip_children_ || inside) {
    for (CView* c = last_child_; c != nullptr; c = c->prev_sibling_) {
      CView* found = c->ViewAt(x, y, interactive_only);
      if (found != nullptr && (!interactive_only || found->interactive_)) return found;
    }
  }
  return inside ? this : nullptr;
}

// Searches start itself, its later siblings and all they contain, but never climbs to the parent.
// A view must have an owner, be focusable and be enabled to match; a disabled one is still
// searched below, a hidden one is not.
CView* CView::FindFocusableForward(CView* start) {
  for (CView* v = start; v != nullptr; v = v->next_sibling_) {
    if (!v->visible_) continue;
    if (v->owner_ && v->focusable_ && v->enabled_) return v;
    // The remembered child and the siblings after it are tried first; only if they offer nothing
    // does the search begin again at the first child.
    if (CView* current = v->current_child_.get()) {
      if (CView* found = FindFocusableForward(current)) return found;
    }
    if (v->first_child_ != nullptr) {
      if (CView* found = FindFocusableForward(v->first_child_)) return found;
    }
  }
  return nullptr;
}

// Mirrors the forward search over earlier siblings and from the last child, yet a view is still
// tested before its own children.
CView* CView::FindFocusableBackward(CView* start) {
  for (CView* v = start; v != nullptr; v = v->prev_sibling_) {
    if (!v->visible_) continue;
    if (v->owner_ && v->focusable_ && v->enabled_) return v;
    if (CView* current = v->current_child_.get()) {
      if (CView* found = FindFocusableBackward(current)) return found;
    }
    if (v->last_child_ != nullptr) {
      if (CView* found = FindFocusableBackward(v->last_child_)) return found;
    }
  }
  return nullptr;
}

void CView::UpdateActivePath() {
  if (!tracks_active_path_) return;
  const Ref<CView> keep(this);
  // The old leaf may have been destroyed since, in which case there is nothing to switch off. If
  // the leaf has not changed, its owner is still told twice, once for off and once for on.
  if (const Ref<CView> old = active_leaf_.lock()) {
    old->active_ = false;
    if (const Ref<CElement> owner = old->owner_) owner->OnActiveChanged();
  }
  active_leaf_.reset();
  CView* leaf = nullptr;
  // Follows the current children to the deepest one. Without a current child the leaf stays null:
  // this view does not become its own leaf.
  for (CView* v = current_child_.get(); v != nullptr; v = v->current_child_.get()) leaf = v;
  if (leaf != nullptr) {
    const Ref<CView> hold(leaf);
    active_leaf_ = leaf;
    leaf->active_ = true;
    if (const Ref<CElement> owner = leaf->owner_) owner->OnActiveChanged();
  }
}

// Notifications and calls into the owner ---------------------------------------------------------------------------

void CView::Notify(uint32_t code) {
  // The local count keeps the owner alive if its handler detaches it from the view.
  if (const Ref<CElement> owner = owner_) owner->OnNotify(code);
}

void CView::PostEvent(uint32_t code) {
  // The search starts at the parent, so the view's own owner is passed over, and it ends at the
  // nearest ancestor with an owner.
  for (CView* v = parent_; v != nullptr; v = v->parent_) {
    if (v->owner_) {
      const Ref<CView> hold(v);
      v->Notify(code);
      return;
    }
  }
}

void CView::Broadcast(uint32_t code) {
  const Ref<CView> keep(this);
  Notify(code);
  // A handler may remove children: the walk holds the next child before the current one runs, and stops when the
  // next one has left this view.
  Ref<CView> child(first_child_);
  while (child && child->parent_ == this) {
    Ref<CView> next(child->next_sibling_);
    child->Broadcast(code);
    child = std::move(next);
  }
}

bool CView::HandleKey(EngineAction action) {
  const Ref<CElement> owner = owner_;
  return owner && owner->HandleKey(action);
}

void CView::SetFocus() {
  if (const Ref<CElement> owner = owner_) owner->OnSetFocus();
}

void CView::KillFocus() {
  if (const Ref<CElement> owner = owner_) owner->OnKillFocus();
}

void CView::OnTimer(uint32_t argument) {
  if (const Ref<CElement> owner = owner_) owner->OnTimer(argument);
}

// An owner takes the event for good: it does not climb further, whatever the owner does with it.
// Only a view without an owner passes it to its parent, and only for the events marked as
// climbing. Both counts last for the whole call, as a handler may remove the view.
#define KOVA_FORWARD_POINTER(Name, climbs)       \
  void CView::Name(const PointerEvent& event) {  \
    const Ref<CView> keep(this);                 \
    if (const Ref<CElement> owner = owner_) {    \
      owner->Name(event);                        \
    } else if ((climbs) && parent_ != nullptr) { \
      parent_->Name(event);                      \
    }                                            \
  }
// Clicks, the third button and captured moves do not climb: on a view without an owner they are
// dropped.
KOVA_FORWARD_POINTER(OnLButtonDown, true)
KOVA_FORWARD_POINTER(OnLButtonUp, true)
KOVA_FORWARD_POINTER(OnLButtonUpElsewhere, true)
KOVA_FORWARD_POINTER(OnClick, false)
KOVA_FORWARD_POINTER(OnThirdButton, false)
KOVA_FORWARD_POINTER(OnCapturedMove, false)
KOVA_FORWARD_POINTER(OnPointerEnter, true)
KOVA_FORWARD_POINTER(OnPointerLeave, true)
#undef KOVA_FORWARD_POINTER

// Listeners -------------------------------------------------------------------------------------------------------

CEventFunctor* CView::AddEventListener(Ref<CEventFunctor> functor, uint64_t mask) {
  // The pointer is read before the functor is moved into the list. It is the handle that
  // RemoveEventListener expects; a null functor is not stored.
  CEventFunctor* raw = functor.get();
  if (raw != nullptr) listeners_.push_back({std::move(functor), mask});
  return raw;
}

void CView::RemoveEventListener(CEventFunctor* functor) {
  // Only the first match goes, so a functor added twice has to be removed twice.
  const auto it = std::find_if(listeners_.begin(), listeners_.end(),
                               [functor](const Listener& l) { return l.functor.get() == functor; });
  if (it != listeners_.end()) listeners_.erase(it);
}

void CView::FireEvent(uint64_t mask) {
  for (const Listener& l : listeners_) {
    // One shared bit is enough: a listener for x and width hears a change of either.
    if ((l.mask & mask) != 0) l.functor->SetPending();
  }
}

}  // namespace kova::toolkit
