/*
 * Lets the user reorder views by dragging, with the swaps driven by the views' own events. A press
 * picks the dragged child and settles its home; position changes then clamp it, and passing a
 * neighbour's middle makes the two trade places. On release a container calls Snap to put the
 * child on its slot and then sorts the views by position, so Snap has to come before the sort. The
 * home, slot and swap state live in CDragLayoutBase, which both layouts share. The list container
 * also turns the arranged extent into the list's size and reports item ids.
 */
#include "toolkit/containers/drag_container.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace kova::toolkit {

const ClassInfo CDragContainer::kClass{u"CDragContainer"};
const ClassInfo CDragListContainer::kClass{u"CDragListContainer"};

namespace {

// MakeIdData writes this as the first word, and SetData takes no ids from a block that starts with
// another value.
constexpr uint32_t kIdDataKind = 202;

// Moves a view only when it is not there already: a move fires view events, and the layouts listen to them.
void Place(CView* v, int32_t x, int32_t y) {
  if (v->GetX() != x) v->SetX(x);
  if (v->GetY() != y) v->SetY(y);
}

int32_t Pos(const CView* v, bool y_axis) { return y_axis ? v->GetY() : v->GetX(); }
int32_t Size(const CView* v, bool y_axis) { return y_axis ? v->GetHeight() : v->GetWidth(); }

}  // namespace

// ---- the drag layouts

void CDragLayoutBase::ChildAdded(CView& view, CView& child) {
  child.SetInteractive(true);
  child.SetLayoutExempt(true);
  if (CElement* owner = child.GetOwner()) {
    if (CControlElement* control = owner->AsControlElement()) control->EnableDrag(true);
  }
  // Arranging comes before the child gets its listeners and becomes the dragged one, so its first
  // placement is not taken for a drag. OnAdded comes later because the list layout reads the
  // arranged position as the home.
  Arrange(view);
  ++child_count_;
  dragged_ = &child;
  container_ = &view;
  OnAdded(child);
  // The listeners hold weak references, so they keep neither the layout nor the child alive and do
  // nothing once the layout is gone.
  const WeakRef<CDragLayoutBase> self(this);
  const WeakRef<CView> moved(&child);
  child.AddEventListener(MakeRef<CCallbackFunctor>([self, moved] {
                           if (CDragLayoutBase* layout = self.get()) layout->OnMoved(moved.get(), false);
                         }),
                         view_event::kX);
  child.AddEventListener(MakeRef<CCallbackFunctor>([self, moved] {
                           if (CDragLayoutBase* layout = self.get()) layout->OnMoved(moved.get(), true);
                         }),
                         view_event::kY);
  child.AddEventListener(MakeRef<CCallbackFunctor>([self] {
                           if (CDragLayoutBase* layout = self.get()) layout->OnPressed();
                         }),
                         view_event::kBroughtToFront);
}

void CDragLayoutBase::ChildRemoved(CView& view, CView& child) {
  bool keeps_pointer = false;
  if (CElement* owner = child.GetOwner()) {
    if (CControlElement* control = owner->AsControlElement()) {
      control->EnableDrag(false);
      // A control that can still be resized or moved kinetically needs the pointer after it leaves
      // the layout.
      keeps_pointer = control->resize_enabled() || control->kinetic_enabled();
    }
  }
  child.SetInteractive(keeps_pointer);
  child.SetLayoutExempt(false);
  if (child_count_ > 0) --child_count_;
  if (dragged_.get() == &child) {
    dragged_.reset();
    // The recorded home belonged to the leaving child, so the next press has to record a new one.
    record_home_ = true;
    swapped_ = false;
  }
  // Arrange skips the leaving child through removing_. The earlier value is put back instead of
  // null, so a removal inside another one does not end the outer skip.
  const CView* outer = removing_;
  removing_ = &child;
  Arrange(view);
  removing_ = outer;
}

// Leaves swapped_ set; the next press clears it.
void CDragLayoutBase::Snap() {
  CView* child = dragged_.get();
  if (child == nullptr) return;
  if (swapped_) {
    Place(child, slot_x_, slot_y_);
  } else {
    Place(child, home_x_, home_y_);
  }
}

void CDragLayoutBase::OnPressed() {
  CView* container = container_.get();
  if (container == nullptr) return;
  // Relies on the pressed child having become the last sibling when it was brought to the front.
  CView* last = container->GetLastChild();
  while (last != nullptr && (!last->IsVisible() || last == removing_)) last = last->GetPrevSibling();
  if (last == nullptr) return;
  if (last != dragged_.get()) {
    dragged_ = last;
    record_home_ = true;
    swapped_ = false;
  } else if (swapped_) {
    // After a swap the child rests in a new slot, so its home is recorded again. Without one the
    // earlier home stays, and a child dropped between slots still goes back to it.
    swapped_ = false;
    record_home_ = true;
  }
  if (record_home_) {
    home_x_ = last->GetX();
    home_y_ = last->GetY();
    record_home_ = false;
  }
}

void CDragLayoutBase::OnMoved(CView* child, bool y_axis) {
  CView* container = container_.get();
  // Children that are merely being arranged or have left the container send events too; they are
  // turned away here.
  if (child == nullptr || container == nullptr || child != dragged_.get() || child->GetParent() != container) return;
  const int32_t home = y_axis ? home_y_ : home_x_;
  if (!AxisFree(y_axis)) {
    // Moving the child leads back into this method through its listener. The comparison ends that,
    // as the second pass finds the child at home.
    if (Pos(child, y_axis) != home) {
      if (y_axis) {
        child->SetY(home);
      } else {
        child->SetX(home);
      }
    }
    return;
  }
  const int32_t p = Pos(child, y_axis), s = Size(child, y_axis);
  const int32_t b = Pos(container, y_axis), w = Size(container, y_axis), m = Margin(y_axis);
  const int32_t lower = b + m;
  // With a container at a negative position, abs(b) + b cancels: b = -100, w = 400, m = 10 and s =
  // 50 give 340, where the plain form gives 240.
  const int32_t upper = ScrollAware() ? std::abs(b) + w + b - m - s : b + w - m - s;
  if (p < lower || p > upper) {
    // A child larger than the room between the bounds stays at the lower one.
    const int32_t clamped = std::max(lower, std::min(p, upper));
    // The corrected position brings another event, and that call, now within the bounds, looks for
    // a swap. This test stops the repetition when upper lies below lower.
    if (clamped != p) {
      if (y_axis) {
        child->SetY(clamped);
      } else {
        child->SetX(clamped);
      }
    }
    return;
  }
  if (!AxisSwaps(y_axis)) return;
  CView* other = nullptr;
  // The child must be at least half its own size away from home before a swap is considered, and
  // it can be so in one direction at a time.
  const bool forward = p >= home + s / 2;
  const bool backward = !forward && home >= p + s / 2;
  if (!forward && !backward) return;
  // The search ends at the dragged child, so it covers the neighbours only while that child is the
  // last sibling.
  for (CView* c = container->GetFirstChild(); c != nullptr && c != child; c = c->GetNextSibling()) {
    if (!c->IsVisible() || c == removing_) continue;
    const int32_t cp = Pos(c, y_axis), middle = cp + Size(c, y_axis) / 2;
    // With a home of 50 and a size of 40, a neighbour at 100 of the same size has its middle at
    // 120. At p = 79 the child's far edge is 119 and nothing happens; at p = 80 it reaches 120 and
    // they swap.
    if (forward ? (cp > home && middle <= p + s) : (cp < home && middle >= p)) {
      other = c;
      break;
    }
  }
  if (other == nullptr) return;
  slot_x_ = other->GetX();
  slot_y_ = other->GetY();
  // Saved before the home moves on, because the neighbour goes to the place the child came from.
  const int32_t old_x = home_x_, old_y = home_y_;
  // The slot is the dragged child's new home at once, so that a long drag passes one neighbour after another.
  home_x_ = slot_x_;
  home_y_ = slot_y_;
  swapped_ = true;
  // OnMoved ignores the neighbour's move, since it is not the dragged child, and finds the child's
  // own move at no distance from its new home. Updating the home after these moves could start
  // another swap.
  Place(other, old_x, old_y);
  Place(child, slot_x_, slot_y_);
}

void CDragLayout::Arrange(CView& view) {
  int32_t x = left_, y = top_, row_height = 0;
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (!c->IsVisible() || c == removing_) continue;
    // The gap after the child counts as well. In a width of 320 with margin and gap of 10,
    // children 100 wide start at 10 and 120; the third would need 230 + 100 + 10 = 340 and wraps.
    if (view.GetWidth() < x + c->GetWidth() + h_gap_) {
      x = left_;
      y += row_height + v_gap_;
      row_height = 0;
    }
    Place(c, x, y);
    row_height = std::max(row_height, c->GetHeight());
    x += c->GetWidth() + h_gap_;
  }
}

void CDragListLayout::OnAdded(CView& child) {
  // Gives a new item a home before any press, so Snap returns it to its arranged place.
  home_x_ = child.GetX();
  home_y_ = child.GetY();
}

void CDragListLayout::Arrange(CView& view) {
  int32_t p = start_;
  for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (!c->IsVisible() || c == removing_) continue;
    // Only the position along the list is set; the one across it stays as it is.
    if (vertical_) {
      if (c->GetY() != p) c->SetY(p);
      p += c->GetHeight() + gap_;
    } else {
      if (c->GetX() != p) c->SetX(p);
      p += c->GetWidth() + gap_;
    }
  }
  CView* first = view.GetFirstChild();
  CView* last = view.GetLastChild();
  if (first == removing_ && first != nullptr) first = first->GetNextSibling();
  if (last == removing_ && last != nullptr) last = last->GetPrevSibling();
  int32_t extent = 0;
  if (first != nullptr && last != nullptr) {
    const int32_t top = first->IsVisible() ? (vertical_ ? first->GetY() : first->GetX()) : 0;
    const int32_t end =
        last->IsVisible() ? (vertical_ ? last->GetY() + last->GetHeight() : last->GetX() + last->GetWidth()) : 0;
    // Adds the start offset at both ends. Three items of 40 with offset 5 and gap 10 lie at 5, 55
    // and 105, end at 145 and give 140 + 10 = 150.
    extent = end - top;
    if (extent != 0) extent += 2 * start_;
  }
  if (vertical_) {
    // An empty list stores 0, which still differs from the initial -1 that means not arranged yet.
    content_height_ = extent;
  } else {
    content_width_ = extent;
  }
}

// ---- CDragContainer

CDragContainer::CDragContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  // The container keeps weak references alone: the panel lives on through its parent view, and the
  // layout through the panel.
  CView* panel = CView::Create(content_view()).get();
  panel_ = panel;
  const Ref<CDragLayout> layout = MakeRef<CDragLayout>();
  layout_ = layout.get();
  panel->SetLayout(layout);
}

void CDragContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CDragLayout* layout = layout_.get();
  CView* panel = panel_.get();
  if (layout == nullptr || panel == nullptr) return;
  const ScaleFactors& scale = GetScaleFactors();
  // The setters just store their values; the children move at the Relayout below.
  layout->SetLeftMargin(scale.X(layout_value(2)));
  layout->SetTopMargin(scale.Y(layout_value(3)));
  layout->SetHorizontalGap(scale.X(layout_value(4)));
  layout->SetVerticalGap(scale.Y(layout_value(5)));
  panel->Relayout();
}

void CDragContainer::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  if (CView* panel = panel_.get(); panel != nullptr && content_view() != nullptr) {
    // Arrange wraps its rows at the panel's width, so the panel has to follow the content view.
    panel->SetWidth(content_view()->GetWidth());
  }
}

void CDragContainer::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  if (CView* panel = panel_.get(); panel != nullptr && content_view() != nullptr) {
    panel->SetHeight(content_view()->GetHeight());
  }
}

void CDragContainer::OnLButtonUp(const PointerEvent& /*event*/) {
  const Ref<CDragContainer> keep(this);
  CDragLayout* layout = layout_.get();
  CView* panel = panel_.get();
  if (layout == nullptr || panel == nullptr) return;
  layout->Snap();
  std::vector<CView*> order;
  for (CView* c = panel->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    if (c->IsVisible()) order.push_back(c);
  }
  // The focus order changes here, not the panel's child order. Children with the same X keep their
  // order among themselves.
  std::stable_sort(order.begin(), order.end(), [](const CView* a, const CView* b) { return a->GetX() < b->GetX(); });
  ReorderFocusRun(order);
}

bool CDragContainer::HandleKey(EngineAction action) {
  CView* found = nullptr;
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kUp:
      found = MoveFocusInGroups(FocusCandidate::kOlder);
      break;
    case EngineAction::kRight:
    case EngineAction::kDown:
      found = MoveFocusInGroups(FocusCandidate::kNewer);
      break;
    case EngineAction::kEnd:
      found = MoveFocusInGroups(FocusCandidate::kLastFocusable);
      break;
    case EngineAction::kHome:
      // Sets the focus itself, unlike the other keys, which return a view to focus or report the
      // key as unhandled.
      GetUiApp().FocusFirstInGroups();
      return true;
    default:
      return false;
  }
  if (found == nullptr) return false;
  GetUiApp().SetKeyFocus(found);
  return true;
}

// ---- CDragListContainer

CDragListContainer::CDragListContainer(CView* parent) : CControl(parent) {
  SetClassInfo(&kClass);
  // Neither 0 nor 1, so the list has no axis until its properties set one.
  layout_values_[0] = -1;
  const Ref<CScrollBar> bar = MakeRef<CScrollBar>(content_view(), 1);
  bar_ = bar.get();
  CView* list = CView::Create(bar->GetView()).get();
  list_view_ = list;
  bar->Attach(list);
  const Ref<CDragListLayout> layout = MakeRef<CDragListLayout>();
  layout_ = layout.get();
  list->SetLayout(layout);
}

Bytes CDragListContainer::MakeIdData(std::span<const uint16_t> ids) {
  // Two ids, 7 and 9, make 12 bytes: the words 202 and 2, then the two 16-bit ids.
  Bytes out(8 + ids.size() * 2);
  const uint32_t header[2] = {kIdDataKind, static_cast<uint32_t>(ids.size())};
  std::memcpy(out.data(), header, sizeof(header));
  if (!ids.empty()) std::memcpy(out.data() + 8, ids.data(), ids.size() * 2);
  return out;
}

void CDragListContainer::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  CView* list = list_view_.get();
  if (!data || list == nullptr || data->size() < 8) return;
  uint32_t header[2];
  std::memcpy(header, data->data(), sizeof(header));
  if (header[0] != kIdDataKind) return;
  // The count in the header is not relied on beyond the bytes present: a count of 5 in a 14-byte
  // block yields (14 - 8) / 2 = 3 ids.
  const size_t count = std::min<size_t>(header[1], (data->size() - 8) / 2);
  size_t i = 0;
  // Ids go by child order, hidden items included; items beyond the last id keep theirs.
  for (CView* c = list->GetFirstChild(); c != nullptr && i < count; c = c->GetNextSibling(), ++i) {
    uint16_t id;
    std::memcpy(&id, data->data() + 8 + i * 2, 2);
    c->SetId(id);
  }
}

void CDragListContainer::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CDragListLayout* layout = layout_.get();
  CView* view = GetView();
  CView* items = list_view_.get();
  CScrollBar* bar = bar_.get();
  if (layout == nullptr || view == nullptr || items == nullptr || bar == nullptr) return;
  const ScaleFactors& scale = GetScaleFactors();
  const WeakRef<CDragListContainer> self(this);
  if (Axis() == 0 || Axis() == 1) {
    const bool vertical = Axis() == 0;
    layout->SetVertical(vertical);
    layout->SetStartOffset(vertical ? scale.Y(layout_value(6)) : scale.X(layout_value(6)));
    layout->SetSpacing(vertical ? scale.Y(layout_value(7)) : scale.X(layout_value(7)));
    // The views get layout_value(1) added across the list, never along it.
    const int32_t h = view->GetHeight() + (vertical ? 0 : layout_value(1));
    const int32_t w = view->GetWidth() + (vertical ? layout_value(1) : 0);
    for (CView* v : {content_view(), bar->GetView(), items}) {
      v->SetHeight(h);
      v->SetWidth(w);
    }
    // Arrange only stores the extent; this listener carries it into the list's size.
    items->AddEventListener(MakeRef<CCallbackFunctor>([self, vertical] {
                              if (CDragListContainer* c = self.get()) {
                                if (vertical) {
                                  c->OnHeightChanged();
                                } else {
                                  c->OnWidthChanged();
                                }
                              }
                            }),
                            view_event::kRearranged);
    if (vertical) {
      OnHeightChanged();
    } else {
      OnWidthChanged();
    }
  }
  items->Relayout();
}

void CDragListContainer::OnHeightChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetHeight(view->GetHeight() - 2 * content_inset_y_);
  if (Axis() == 0) {
    // The list takes the length of its items, not of the viewport. If resizing it causes another
    // arrangement with the same extent, this comparison ends the round.
    if (CDragListLayout* layout = layout_.get(); layout != nullptr && layout->content_height() != last_height_) {
      last_height_ = layout->content_height();
      const int32_t h = std::max(last_height_, 0);
      if (last_height_ == -1) content->SetHeight(0);
      if (CView* items = list_view_.get()) items->SetHeight(h);
    }
  }
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetHeight(content->GetHeight());
}

void CDragListContainer::OnWidthChanged() {
  CView* view = GetView();
  CView* content = content_view();
  if (view == nullptr || content == nullptr) return;
  content->SetWidth(view->GetWidth() - 2 * content_inset_x_);
  if (Axis() == 1) {
    if (CDragListLayout* layout = layout_.get(); layout != nullptr && layout->content_width() != last_width_) {
      last_width_ = layout->content_width();
      const int32_t w = std::max(last_width_, 0);
      if (last_width_ == -1) content->SetWidth(0);
      if (CView* items = list_view_.get()) items->SetWidth(w);
    }
  }
  if (CScrollBar* bar = bar_.get()) bar->GetView()->SetWidth(content->GetWidth());
}

void CDragListContainer::ResetContent() {
  if (CView* items = list_view_.get()) {
    items->Relayout();
    // The list view's own position is the scroll offset, the same one OnMoved reads as the
    // container's position.
    items->SetX(0);
    items->SetY(0);
  }
}

std::vector<CView*> CDragListContainer::ComputeOrder() {
  std::vector<CView*> order;
  CView* items = list_view_.get();
  if (items == nullptr) return order;
  // Hidden items are included, so their ids are reported too.
  for (CView* c = items->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) order.push_back(c);
  const bool horizontal = layout_.get() != nullptr && !layout_.get()->vertical();
  std::stable_sort(order.begin(), order.end(), [horizontal](const CView* a, const CView* b) {
    return horizontal ? a->GetX() < b->GetX() : a->GetY() < b->GetY();
  });
  return order;
}

void CDragListContainer::OnLButtonUp(const PointerEvent& /*event*/) {
  const Ref<CDragListContainer> keep(this);
  CView* items = list_view_.get();
  if (items == nullptr || items->GetFirstChild() == nullptr) return;
  // Until this runs the dragged item may lie between slots, and the sort below would read that
  // position.
  if (CDragListLayout* layout = layout_.get()) layout->Snap();
  std::vector<CView*> order = ComputeOrder();
  items->ReorderChildren(order);
  // Read again so that the focus order and the ids follow the items as they stand after the
  // reordering.
  order = ComputeOrder();
  ReorderFocusRun(order);
  ordered_ids_.clear();
  for (const CView* v : order) ordered_ids_.push_back(static_cast<uint16_t>(v->GetId()));
  // An id with all bits set means that no action is bound. ordered_ids_ is up to date by then even
  // if nobody is told.
  if (!callback_ || action_id_ == ~uint64_t{0}) return;
  Bytes value(ordered_ids_.size() * 2);
  if (!value.empty()) std::memcpy(value.data(), ordered_ids_.data(), value.size());
  // Called through a copy, since the handler may replace callback_ while it runs. A release
  // commits even when the order has not changed.
  const ControlActionCallback callback = callback_;
  WidgetEventData data{0, value};
  callback(action_id_, WidgetActionCode::kCommit, &data);
}

bool CDragListContainer::Move(bool forward) {
  CView* view = GetView();
  CView* items = list_view_.get();
  CView* viewport = content_view();
  if (view == nullptr || items == nullptr || viewport == nullptr) return false;
  CView* focus = view->GetCurrentChild();
  CView* found = nullptr;
  if (focus != nullptr) {
    CView* next = forward ? focus->GetNextSibling() : focus->GetPrevSibling();
    if (next != nullptr) found = forward ? items->FindFocusableForward(next) : items->FindFocusableBackward(next);
  }
  if (found == nullptr) {
    // At the end of the list, or without a current child, the notice is posted on the container's
    // view and the key still counts as handled.
    view->PostEvent(forward ? control_event::kDown : control_event::kUp);
    return true;
  }
  if (items->IsAncestorOf(found) && (Axis() == 0 || Axis() == 1)) {
    const bool y = Axis() == 0;
    const int32_t start = y ? found->GetScreenY() : found->GetScreenX();
    const int32_t size = y ? found->GetHeight() : found->GetWidth();
    const int32_t vstart = y ? viewport->GetScreenY() : viewport->GetScreenX();
    const int32_t vsize = y ? viewport->GetHeight() : viewport->GetWidth();
    // Only the edge in the direction of travel is tested: in a viewport from 100 to 300, moving
    // forward to an item at 290 of size 40 ends at 330 and scrolls.
    const bool visible = forward ? start + size <= vstart + vsize : start >= vstart;
    if (!visible) {
      const ScaleFactors& scale = GetScaleFactors();
      const int32_t margin = y ? scale.Y(layout_value(7)) : scale.X(layout_value(7));
      CalcListScrollOffset(items, found, viewport, margin, y ? 0 : 1, forward ? 2 : 1);
    }
  }
  GetUiApp().SetKeyFocus(found);
  return true;
}

bool CDragListContainer::HandleKey(EngineAction action) {
  const Ref<CDragListContainer> keep(this);
  CView* items = list_view_.get();
  CView* viewport = content_view();
  switch (action) {
    case EngineAction::kLeft:
    case EngineAction::kUp:
      return Move(false);
    case EngineAction::kRight:
    case EngineAction::kDown:
      return Move(true);
    case EngineAction::kHome:
    case EngineAction::kEnd: {
      const bool end = action == EngineAction::kEnd;
      CView* found = MoveFocusInGroups(end ? FocusCandidate::kLastFocusable : FocusCandidate::kFirstFocusable);
      if (found == nullptr) return false;
      GetUiApp().SetKeyFocus(found);
      // The focus has already moved, so a missing view or axis skips the scrolling alone.
      if (items == nullptr || viewport == nullptr || (Axis() != 0 && Axis() != 1)) return true;
      // Home scrolls to the first child even if the focus went to a later one, so leading items
      // that take no focus come into view.
      CView* target = end ? found : items->GetFirstChild();
      if (target == nullptr || !items->IsAncestorOf(target)) return true;
      const bool y = Axis() == 0;
      const int32_t start = y ? target->GetScreenY() : target->GetScreenX();
      const int32_t size = y ? target->GetHeight() : target->GetWidth();
      const int32_t vstart = y ? viewport->GetScreenY() : viewport->GetScreenX();
      const int32_t vsize = y ? viewport->GetHeight() : viewport->GetWidth();
      // A jump can come from either side, so both edges are tested, unlike in Move.
      if (start < vstart || start + size > vstart + vsize) {
        CalcListScrollOffset(items, target, viewport, GetScaleFactors().X(layout_value(7)), y ? 0 : 1, end ? 2 : 1);
      }
      return true;
    }
    default:
      return false;
  }
}

void CDragListContainer::OnNotify(uint32_t code) {
  const Ref<CDragListContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  const bool vertical = Axis() == 0;
  switch (code) {
    case control_event::kLeft:
    case control_event::kRight:
      // Notices across the list go on to the outside; those along it are handled here, and
      // HandleKey's result is dropped.
      if (vertical) return view->PostEvent(code);
      HandleKey(KeyOfNotice(code));
      return;
    case control_event::kUp:
    case control_event::kDown:
    case control_event::kPageUp:
    case control_event::kPageDown:
    case control_event::kHome:
    case control_event::kEnd:
      if (!vertical) return view->PostEvent(code);
      HandleKey(KeyOfNotice(code));
      return;
    case control_event::kDescendantFocused:
      // The focused view is read before the next line replaces it with this container's view,
      // which is then what a handler further out finds.
      view->SetCurrentChild(GetLastFocusedView());
      SetLastFocusedView(view);
      view->PostEvent(code);
      // Handlers of the posted event may have torn the view down; keep holds the container, not
      // its view.
      if (GetView() != nullptr) view->UpdateActivePath();
      return;
    case control_event::kDescendantUnfocused:
      return;
    default:
      view->PostEvent(code);
      return;
  }
}

}  // namespace kova::toolkit
