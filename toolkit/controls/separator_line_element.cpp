#include "toolkit/controls/separator_line_element.h"

#include "SkCanvas.h"
#include "SkGradientShader.h"
#include "SkPaint.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {

CSeparatorLineElement::CSeparatorLineElement(CView* parent, uint32_t style, SeparatorOrientation orientation)
    : style_(style), orientation_(orientation) {
  CView* view = CreateView(parent).get();
  view->SetHasContent(true);
  if (parent != nullptr) parent->NotifyChildAdded(view);
}

void CSeparatorLineElement::Paint(SkCanvas& canvas) {
  const CView* view = GetView();
  if (view == nullptr) return;
  const uint32_t colour = view->GetForeground();
  const int32_t w = view->GetWidth(), h = view->GetHeight();
  // The lines and the gradient's centre lie on whole pixels.
  const int32_t half_w = w / 2, half_h = h / 2;
  const bool vertical = orientation_ == SeparatorOrientation::kVertical;
  SkPaint paint;
  paint.setColor(colour);
  paint.setStyle(SkPaint::kStroke_Style);
  if (style_ == 0) {
    paint.setStrokeWidth(0);
    if (vertical) {
      canvas.drawLine(static_cast<float>(w - 1), 0, static_cast<float>(w - 1), static_cast<float>(h), paint);
    } else {
      canvas.drawLine(0, static_cast<float>(h - 1), static_cast<float>(w), static_cast<float>(h - 1), paint);
    }
    return;
  }
  if (style_ != 1 && style_ != 4 && style_ != 5 && style_ != 6) return;
  // The gradient is defined in view coordinates in both orientations.
  SkPoint centre{};
  float radius = 0;
  SkColor colours[2] = {colour, 0x00000000};
  if (style_ == 4) {
    centre = SkPoint::Make(static_cast<float>(w), static_cast<float>(half_h));
    radius = static_cast<float>(w);
  } else if (style_ == 5) {
    centre = SkPoint::Make(0, static_cast<float>(half_h));
    radius = static_cast<float>(w);
    colours[1] = colour & 0x00FFFFFF;
  } else if (style_ == 6) {
    centre = SkPoint::Make(static_cast<float>(half_w), static_cast<float>(half_h));
    radius = static_cast<float>(half_w);
  }
  if (style_ != 1 && radius > 0) {
    paint.setShader(SkGradientShader::MakeRadial(centre, radius, colours, nullptr, 2, SkShader::kClamp_TileMode));
  }
  if (vertical) {
    paint.setStrokeWidth(static_cast<float>(w));
    canvas.drawLine(static_cast<float>(half_w), 0, static_cast<float>(half_w), static_cast<float>(h), paint);
  } else {
    paint.setStrokeWidth(static_cast<float>(h));
    canvas.drawLine(0, static_cast<float>(half_h), static_cast<float>(w), static_cast<float>(half_h), paint);
  }
}

}  // namespace kova::toolkit
