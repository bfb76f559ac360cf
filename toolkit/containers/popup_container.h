#pragma once
// The root of a dialog or popup: a page container that keeps the key focus inside itself, moving it among its
// children with wrap-around (arrows) or along the focus order of every control inside (Tab), and ticks its action
// callback on a timer (attribute 354). Its slide moves the popup between two positions in 400 ms.

#include <cstdint>

#include "toolkit/containers/page_container.h"

namespace kova::toolkit {

class CPopupContainer final : public CPageContainer {
 public:
  static const ClassInfo kClass;
  explicit CPopupContainer(CView* parent);

  void OnNotify(uint32_t code) override;
  void AnimateStep(uint32_t tag, double eased_progress) override;
  void OnAnimationFinish(uint32_t tag) override;

  // Moves the popup from start to end and then puts it at the final position.
  bool animating() const { return animating_; }

 private:
  void FocusNextInFocusOrder();

  static constexpr uint32_t kPopupSlideTag = 2;
  CAnimation popup_slide_;
  int32_t start_x_ = 0, start_y_ = 0, end_x_ = 0, end_y_ = 0, final_x_ = 0, final_y_ = 0;
  bool animating_ = false;
};

}  // namespace kova::toolkit
