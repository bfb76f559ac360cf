/*
 * Turns the application's screen-level pointer reports into events on the views below the root,
 * and owns the focus group that receives the keys. A press remembers the hit view and the point;
 * the release goes to that view, wherever the pointer is by then, and may become a click. Handlers
 * can remove views or start another gesture, so views are held by reference across calls, state is
 * cleared before handlers run, and the tree is checked again between them.
 */
#include "toolkit/core/pointer_dispatcher.h"

#include <cstdlib>

#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

constinit Singleton<CPointerDispatcher> Dispatcher;

PointerEvent RelativeTo(const CView& view, int32_t x, int32_t y, CView* target) {
  // A view at screen position (100, 40) sees the pointer at (130, 55) as (30, 15).
  return {x - view.GetScreenX(), y - view.GetScreenY(), 0, target};
}

// Whether the view still hangs in the tree below the root: a handler may have removed it.
bool IsUnder(const CView* root, const CView* view) {
  return root != nullptr && view != nullptr && (view == root || root->IsAncestorOf(view));
}

}  // namespace

CPointerDispatcher& GetPointerDispatcher() { return Dispatcher.Get(); }

CPointerDispatcher::CPointerDispatcher() {
  GetUiApp().AddPointerListener(this);
  GetUiApp().AddKeyListener(&focus_group_);
}

Ref<CView> CPointerDispatcher::Hit(int32_t x, int32_t y) const {
  CView* root = root_.get();
  return Ref<CView>(root != nullptr ? root->ViewAt(x, y, true) : nullptr);
}

void CPointerDispatcher::Move(int32_t x, int32_t y) {
  if (root_) {
    const Ref<CView> hit = Hit(x, y);
    // The leave comes before any enter, and hovered_ is cleared first so that the handler does not
    // find the old view still hovered.
    if (const Ref<CView> hovered = hovered_.lock(); hovered && hovered != hit) {
      hovered_.reset();
      hovered->OnPointerLeave(RelativeTo(*hovered, x, y, hovered.get()));
    }
    if (const Ref<CView> pressed = pressed_.lock()) {
      // The pressed view gets the moves even when the pointer is outside it; until it is released
      // no view receives an enter.
      pressed->OnCapturedMove(RelativeTo(*pressed, x, y, hit.get()));
    } else if (hit) {
      hovered_ = hit.get();
      // Sent on each such move, even when the hovered view is unchanged, so handlers must tolerate
      // repeats.
      hit->OnPointerEnter(RelativeTo(*hit, x, y, hit.get()));
    }
  }
  press_.reset();
}

void CPointerDispatcher::LeftDown(int32_t x, int32_t y) {
  if (!root_) return;
  const Ref<CView> hit = Hit(x, y);
  if (!hit) return;
  pressed_ = hit.get();
  press_ = Point{x, y};
  hit->OnLButtonDown(RelativeTo(*hit, x, y, hit.get()));
}

void CPointerDispatcher::LeftUp(int32_t x, int32_t y) {
  if (!root_) return;
  const Ref<CView> hit = Hit(x, y);
  const Ref<CView> pressed = pressed_.lock();
  const std::optional<Point> press = press_;
  press_.reset();
  if (!pressed) return;
  // Read before any handler runs, so the comparisons below use the focus as it was at the release.
  const Ref<CView> focused(focus_group_.focused());
  // A release raised from inside a handler below finds no pressed view and returns early.
  pressed_.reset();
  if (focused && focused != pressed) {
    // The focused view hears of the release relative to the view that was hit (itself when nothing was).
    const CView& frame = hit ? *hit : *focused;
    focused->OnLButtonUpElsewhere(RelativeTo(frame, x, y, hit.get()));
  }
  if (!IsUnder(root_.get(), pressed.get())) return;
  pressed->OnLButtonUp(RelativeTo(*pressed, x, y, hit.get()));
  if (!press || std::abs(x - press->x) > kClickSlop || std::abs(y - press->y) > kClickSlop) return;
  if (!IsUnder(root_.get(), pressed.get())) return;
  if (focused && focused != pressed) {
    focus_group_.SetFocus(pressed.get());
    if (!IsUnder(root_.get(), pressed.get())) return;
  }
  pressed->OnClick(RelativeTo(*pressed, x, y, hit.get()));
}

void CPointerDispatcher::RightDown(int32_t x, int32_t y) {
  if (!root_) return;
  if (const Ref<CView> hit = Hit(x, y)) pressed_ = hit.get();
}

void CPointerDispatcher::RightUp(int32_t x, int32_t y) { RightDown(x, y); }

void CPointerDispatcher::ThirdButton(int32_t x, int32_t y) {
  if (!root_) return;
  if (const Ref<CView> hit = Hit(x, y)) hit->OnThirdButton(RelativeTo(*hit, x, y, hit.get()));
}

void CPointerDispatcher::CancelGesture() {
  press_.reset();
  // With press_ gone, the pressed view hears a button-up but no click. The point is the screen
  // origin, so a view at (100, 40) receives (-100, -40).
  LeftUp(0, 0);
}

}  // namespace kova::toolkit
