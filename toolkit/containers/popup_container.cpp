#include "toolkit/containers/popup_container.h"

#include <cmath>

#include "toolkit/core/ui_app.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

const ClassInfo CPopupContainer::kClass{u"CPopupContainer"};

CPopupContainer::CPopupContainer(CView* parent) : CPageContainer(parent), popup_slide_(this, kPopupSlideTag) {
  SetClassInfo(&kClass);
  popup_slide_.SetDuration(kSlideMilliseconds);
}

void CPopupContainer::OnNotify(uint32_t code) {
  const Ref<CPopupContainer> keep(this);
  CView* view = GetView();
  if (view == nullptr) return;
  switch (code) {
    case control_event::kLeft:
    case control_event::kUp:
      MoveAmongChildren(false, true);
      return;
    case control_event::kRight:
    case control_event::kDown:
      MoveAmongChildren(true, true);
      return;
    case control_event::kTab:
      FocusNextInFocusOrder();
      return;
    case control_event::kDescendantFocused:
      RecordFocusChild(true);
      return;
    default:
      return;
  }
}

namespace {

// The first control inside a view in the order of its children, whichever child had the focus last.
CView* FirstFocusableIn(CView* view) {
  for (CView* v = view->GetFirstChild(); v != nullptr; v = v->GetNextSibling()) {
    if (!v->IsVisible()) continue;
    if (v->GetOwner() != nullptr && v->IsFocusable() && v->IsEnabled()) return v;
    if (CView* found = FirstFocusableIn(v)) return found;
  }
  return nullptr;
}

}  // namespace

// Tab is passed up by the panels and rows inside: it goes on to the next control of the focus order, whichever
// panel holds it, and from the last one back to the first, never to a control outside the popup.
void CPopupContainer::FocusNextInFocusOrder() {
  CView* view = GetView();
  CUiApp& app = GetUiApp();
  // A focus that the focus order does not know moves among the children, as the arrows do.
  const CView* focused = app.FindFocusCandidateInGroups(FocusCandidate::kFocused);
  if (focused == nullptr || !view->IsAncestorOf(focused)) {
    MoveAmongChildren(true, true);
    return;
  }
  CView* next = app.FindFocusCandidateInGroups(FocusCandidate::kNewer);
  if (next == nullptr || !view->IsAncestorOf(next)) next = FirstFocusableIn(view);
  if (next != nullptr) app.SetKeyFocus(next);
}

void CPopupContainer::AnimateStep(uint32_t tag, double p) {
  if (tag != kPopupSlideTag) return CPageContainer::AnimateStep(tag, p);
  if (CView* view = GetView()) {
    view->SetX(static_cast<int32_t>(std::trunc((end_x_ - start_x_) * p + start_x_)));
    view->SetY(static_cast<int32_t>(std::trunc((end_y_ - start_y_) * p + start_y_)));
  }
}

void CPopupContainer::OnAnimationFinish(uint32_t tag) {
  if (tag != kPopupSlideTag) return CPageContainer::OnAnimationFinish(tag);
  if (CView* view = GetView()) {
    view->SetX(final_x_);
    view->SetY(final_y_);
  }
  animating_ = false;
}

}  // namespace kova::toolkit
