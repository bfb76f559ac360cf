#pragma once
// The scroll bar of the list containers: an element over the list's viewport whose child is the scrolled content.
// A press anywhere on it drags the content with the kinetic scroller (a fling decelerates to a stop); a vertical bar
// draws a thin white thumb while the content is taller than the bar.

#include <cstdint>

#include "toolkit/core/drag.h"
#include "toolkit/core/element.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {

class CScrollBar final : public CElement {
 public:
  // vertical: 1 scrolls and draws along y, 0 along x.
  CScrollBar(CView* parent, int32_t vertical);
  ~CScrollBar() override;

  // The view that the bar scrolls; its limits follow both sizes from now on.
  void Attach(CView* view);
  CView* scrolled_view() const { return scrolled_.get(); }

  void Paint(SkCanvas& canvas) override;
  void OnLButtonDown(const PointerEvent& event) override;
  void OnLButtonUp(const PointerEvent& event) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void OnNotify(uint32_t code) override;

  bool thumb_grabbed() const { return thumb_grabbed_; }
  // The thumb's top and length, or nothing when the content fits.
  struct Thumb {
    int32_t top, length;
  };
  bool GetThumb(Thumb& thumb) const;
  CKineticScroller& scroller() { return scroller_; }

 private:
  void UpdateLimits();

  int32_t vertical_;
  CKineticScroller scroller_;
  bool thumb_grabbed_ = false;
  WeakRef<CView> scrolled_;
};

}  // namespace kova::toolkit
