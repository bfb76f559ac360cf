#pragma once
// The top of the screen tree. The root view (no parent, the screen's size, nothing of its own to draw) holds, bottom
// to top, the desktop view (this element's view, the parent of every page), the tooltip and the mouse pointer.

#include <cstdint>

#include "toolkit/core/element.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/view.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CDesktopElement final : public CElement {
 public:
  // Builds the tree at the screen's size and hands it to the render manager and the pointer dispatcher.
  void Build(uint32_t width, uint32_t height, float vertical_scale = 1.0f);

  CView* root_view() const { return root_.get(); }
  CView* desktop_view() const { return GetView(); }
  CElement* pointer_element() const { return pointer_.get(); }
  CTooltip* tooltip() const { return tooltip_.get(); }
  CView* pointer_view() const { return pointer_ ? pointer_->GetView() : nullptr; }
  uint32_t screen_width() const { return width_; }
  uint32_t screen_height() const { return height_; }

 private:
  Ref<CView> root_;
  Ref<CElement> pointer_;
  Ref<CTooltip> tooltip_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

CDesktopElement& GetDesktopElement();

// The 32 x 32 pointer element under the parent view.
Ref<CElement> BuildMousePointer(CView* parent);

}  // namespace kova::toolkit
