#include "toolkit/containers/popup_container.h"

#include <cmath>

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
    case control_event::kTab:
      MoveAmongChildren(true, true);
      return;
    case control_event::kDescendantFocused:
      RecordFocusChild(true);
      return;
    default:
      return;
  }
}

void CPopupContainer::StartSlide(int32_t start_x, int32_t start_y, int32_t end_x, int32_t end_y, int32_t final_x,
                                 int32_t final_y) {
  start_x_ = start_x, start_y_ = start_y, end_x_ = end_x, end_y_ = end_y, final_x_ = final_x, final_y_ = final_y;
  animating_ = true;
  popup_slide_.Start();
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
