#pragma once
// The line inside a separator control, drawn in its view's foreground colour: a hairline along an edge (style 0), a
// line as thick as the view through its middle (1), or such a line fading out to the left (4), to the right (5) or
// to both ends (6).

#include <cstdint>

#include "toolkit/core/element.h"

namespace kova::toolkit {

enum class SeparatorOrientation : uint32_t { kHorizontal = 0, kVertical = 1 };

class CSeparatorLineElement final : public CElement {
 public:
  CSeparatorLineElement(CView* parent, uint32_t style, SeparatorOrientation orientation);
  void SetStyle(uint32_t style) { style_ = style; }
  // SeparatorLineDraw.
  void Paint(SkCanvas& canvas) override;

 private:
  uint32_t style_;
  SeparatorOrientation orientation_;
};

}  // namespace kova::toolkit
