/*
 * Wraps the scrolled content in a clipping view and turns presses into kinetic drags of that
 * content. Attach links the content, and a size change of either view reaches UpdateLimits, which
 * gives the scroller and its tracker the range the content may move in. Painting and the hit test
 * both take the thumb from GetThumb, so what is drawn and what can be grabbed agree.
 */
#include "toolkit/containers/scroll_bar.h"

#include "SkCanvas.h"
#include "SkPaint.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

namespace {
// Distances from the bar's right edge: at a width of 200 the thumb covers x from 190 to 193.
constexpr int32_t kThumbRight = 7;
constexpr int32_t kThumbLeft = 10;
constexpr int32_t kShortestThumb = 10;

bool PassesUp(uint32_t code) {
  return code == 3 || (code >= 0x9006 && code <= 0x9009) || code == 0x900C || code == 0x900D ||
         (code >= 0x9010 && code <= 0x9013) || code == 0x10001 || code == 0x10002;
}
}  // namespace

CScrollBar::CScrollBar(CView* parent, int32_t vertical)
    : vertical_(vertical), scroller_(vertical != 0 ? DragAxis::kVertical : DragAxis::kHorizontal) {
  CView* view = CreateView(parent).get();
  if (parent != nullptr) parent->NotifyChildAdded(view);
  view->SetClipChildren(true);
  view->SetInteractive(true);
  view->SetHasContent(true);
  // Every scroll re-arranges the bar's view (the content is its child), which repaints the thumb.
  const WeakRef<CView> self(view);
  // The view holds this listener, so it captures a weak reference; a strong one would keep the
  // view alive through itself.
  view->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                           if (CView* v = self.get()) v->Invalidate();
                         }),
                         view_event::kY);
}

CScrollBar::~CScrollBar() = default;

void CScrollBar::Attach(CView* view) {
  scrolled_ = view;
  scroller_.SetTarget(view);
  if (view == nullptr) return;
  const WeakRef<CScrollBar> self(this);
  view->AddEventListener(MakeRef<CCallbackFunctor>([self] {
                           if (CScrollBar* bar = self.get()) bar->UpdateLimits();
                         }),
                         view_event::kWidth | view_event::kHeight);
  UpdateLimits();
}

// The limits are content positions, not scroll offsets: a bar 300 high over content 1000 high lets
// y run from -700 (end shown) to 0 (start shown).
void CScrollBar::UpdateLimits() {
  const CView* view = GetView();
  const CView* content = scrolled_.get();
  if (view == nullptr || content == nullptr) return;
  DragBounds bounds;
  bounds.min_x = view->GetWidth() - content->GetWidth();
  bounds.max_x = 0;
  bounds.min_y = view->GetHeight() - content->GetHeight();
  bounds.max_y = 0;
  scroller_.SetBounds(bounds);
  scroller_.tracker().SetBounds(bounds);
}

void CScrollBar::OnWidthChanged() { UpdateLimits(); }
void CScrollBar::OnHeightChanged() { UpdateLimits(); }

bool CScrollBar::GetThumb(Thumb& thumb) const {
  const CView* view = GetView();
  const CView* content = scrolled_.get();
  if (view == nullptr || content == nullptr || vertical_ != 1) return false;
  const int64_t bar = view->GetHeight();
  const int64_t total = content->GetHeight();
  if (bar >= total || total <= 0) return false;
  // With a bar of 300 and content of 1000 the length is 300 - 700 * 300 / 1000 = 90. At y = -700
  // the top below is 210, so the thumb ends exactly at 300.
  auto length = static_cast<int32_t>(bar - (total - bar) * bar / total);
  if (length <= 0) length = kShortestThumb;
  auto top = static_cast<int32_t>(-(static_cast<int64_t>(content->GetY()) * bar / total));
  if (top + length > bar) top = static_cast<int32_t>(bar) - length;
  thumb = {top, length};
  return true;
}

void CScrollBar::Paint(SkCanvas& canvas) {
  Thumb thumb{};
  const CView* view = GetView();
  if (view == nullptr || !GetThumb(thumb)) return;
  SkPaint paint;
  paint.setColor(0xFFFFFFFF);
  const auto w = static_cast<float>(view->GetWidth());
  canvas.drawRect(SkRect::MakeLTRB(w - kThumbLeft, static_cast<float>(thumb.top), w - kThumbRight,
                                   static_cast<float>(thumb.top + thumb.length)),
                  paint);
}

void CScrollBar::OnLButtonDown(const PointerEvent& event) {
  Thumb thumb{};
  const CView* view = GetView();
  // The result is just recorded for thumb_grabbed(); the scroller is pressed wherever the press
  // lands.
  thumb_grabbed_ = view != nullptr && GetThumb(thumb) && view->GetWidth() - kThumbLeft < event.x &&
                   event.x <= view->GetWidth() - kThumbRight && thumb.top < event.y &&
                   event.y <= thumb.top + thumb.length;
  scroller_.Press();
}

void CScrollBar::OnLButtonUp(const PointerEvent& event) {
  const Ref<CScrollBar> keep(this);
  scroller_.Fling();
  CElement::OnLButtonUp(event);
}

void CScrollBar::OnNotify(uint32_t code) {
  if (!PassesUp(code)) return;
  if (CView* view = GetView()) {
    // Views without an owner are skipped, and the nearest owned ancestor gets the notice; passing
    // it further is up to that owner.
    for (CView* v = view->GetParent(); v != nullptr; v = v->GetParent()) {
      if (v->GetOwner() != nullptr) {
        v->Notify(code);
        return;
      }
    }
  }
}

}  // namespace kova::toolkit
