#include "toolkit/controls/separator_line.h"

#include <cstring>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "SkPath.h"
#include "toolkit/core/timer_manager.h"
#include "toolkit/images/image_cache.h"

namespace kova::toolkit {

// ---- CSeparatorLine

CSeparatorLine::CSeparatorLine(CView* parent) : CControl(parent) {
  const Ref<CSeparatorLineElement> line =
      MakeRef<CSeparatorLineElement>(content_view(), 1, SeparatorOrientation::kHorizontal);
  line_ = line.get();
  line->GetView()->SetHeight(2);
}

CView* CSeparatorLine::line_view() const {
  CSeparatorLineElement* line = line_.get();
  return line != nullptr ? line->GetView() : nullptr;
}

void CSeparatorLine::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  if (CView* line = line_view()) {
    const uint32_t colour = text_colours_[kLookNormal];
    bool given = false;
    for (const AttributeNode& node : list) given |= node.id == attr::kTextColour && node.U32() != 0;
    line->SetForeground(given ? colour : 0xFFFFFFFF);
    line->Invalidate();
  }
}

void CSeparatorLine::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  if (CView* line = line_view(); line != nullptr && content_view() != nullptr)
    line->SetWidth(content_view()->GetWidth());
}

void CSeparatorLine::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  if (CView* line = line_view(); line != nullptr && content_view() != nullptr) {
    line->SetHeight(2);
    line->SetY(content_view()->GetHeight() / 2);
  }
}

void CSeparatorLine::OnXChanged() {
  if (CView* line = line_view()) line->SetX(0);
}

void CSeparatorLine::OnYChanged() {
  if (CView* line = line_view(); line != nullptr && content_view() != nullptr) {
    line->SetY(content_view()->GetHeight() / 2);
  }
}

// ---- CHistoryGraph

CHistoryGraph::CHistoryGraph(CView* parent) : CControl(parent) {}

CHistoryGraph::~CHistoryGraph() {
  if (timer_ != 0) GetTimerManager().Release(timer_);
}

uint16_t CHistoryGraph::full_scale() const {
  uint16_t value;
  std::memcpy(&value, options_.data() + 6, sizeof(value));
  return value;
}

void CHistoryGraph::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kWidth:
        // One zeroed sample per pixel column.
        samples_.assign(node.U32() <= 8192 ? node.U32() : 8192, 0);
        break;
      case attr::kGraphCurves:
        curves_.fill(0);
        std::memcpy(curves_.data(), node.value.data(), std::min(node.value.size(), sizeof(curves_)));
        break;
      case attr::kGraphXMargin:
        x_margin_ = node.I32();
        break;
      case attr::kGraphYMargin:
        y_margin_ = node.I32();
        break;
      case attr::kGraphOptions:
        options_.fill(0);
        std::memcpy(options_.data(), node.value.data(), std::min(node.value.size(), options_.size()));
        break;
      case attr::kGraphCurveColour:
        curve_colour_ = node.U32();
        break;
      default:
        break;
    }
  }
  if (CView* view = GetView()) view->ShowImage(true);
}

void CHistoryGraph::SetState(ControlState state) {
  CControl::SetState(state);
  if (CView* view = GetView()) view->SetVisible(state != ControlState::kHidden);
}

void CHistoryGraph::OnCallbackTimer(uint32_t /*handle*/) {
  if (!callback_) return;
  const Ref<CControl> keep(this);
  const ControlActionCallback callback = callback_;
  callback(action_id_, WidgetActionCode::kPageTick, nullptr);
}

void CHistoryGraph::AddSample(uint16_t sample) {
  if (samples_.empty()) return;
  std::memmove(samples_.data(), samples_.data() + 1, (samples_.size() - 1) * sizeof(uint16_t));
  samples_.back() = sample;
  if (CView* view = GetView()) view->Invalidate();
}

void CHistoryGraph::Paint(SkCanvas& canvas) {
  CControlElement::Paint(canvas);
  const CView* view = GetView();
  if (view == nullptr) return;
  SkPaint paint;
  if (curve_mode()) {
    // Curve mode n draws curve kCurveOf[n]; the fifth takes its second point's height for its first.
    static constexpr int kCurveOf[] = {0, 2, 1, 4, 3};
    const int32_t mode = curves_[1];
    if (mode < 0 || mode > 4) return;
    const int base = 4 + kCurveOf[mode] * 10;
    std::array<int32_t, 10> curve{};
    std::copy_n(curves_.begin() + base, 10, curve.begin());
    if (mode == 3) curve[5] = curve[6];
    const float h = static_cast<float>(content_view() != nullptr ? content_view()->GetHeight() : view->GetHeight());
    const float w = static_cast<float>(view->GetWidth());
    const auto m = static_cast<float>(x_margin_), n = static_cast<float>(y_margin_);
    std::array<SkPoint, 8> points{};
    points[0] = SkPoint::Make(m, h - n);
    points[1] = SkPoint::Make(m, static_cast<float>(curve[5]) + n);
    for (int i = 0; i < 5; ++i) {
      points[static_cast<size_t>(i) + 2] = SkPoint::Make(static_cast<float>(curve[static_cast<size_t>(i)]) + m,
                                                         static_cast<float>(curve[static_cast<size_t>(i) + 5]) + n);
    }
    points[7] = SkPoint::Make(w - m, static_cast<float>(curve[9]) + n);
    paint.setColor(curve_colour_);
    paint.setAntiAlias(true);
    canvas.drawPoints(SkCanvas::kPolygon_PointMode, points.size(), points.data(), paint);
    return;
  }
  const int32_t height = view->GetHeight();
  const uint16_t scale = full_scale();
  SkPath path;
  path.moveTo(0, static_cast<float>(height));
  std::vector<SkPoint> line(samples_.size());
  for (size_t i = 0; i < samples_.size(); ++i) {
    // A full scale of 0 leaves only the baseline.
    const int32_t y = scale == 0 ? height : height - static_cast<int32_t>(int64_t{height} * samples_[i] / scale);
    line[i] = SkPoint::Make(static_cast<float>(i), static_cast<float>(y));
    path.lineTo(line[i]);
  }
  path.lineTo(static_cast<float>(samples_.empty() ? 0 : samples_.size() - 1), static_cast<float>(height));
  path.lineTo(0, static_cast<float>(height));
  path.close();
  if (const SharedImage picture = GetImageCache().GetImageById(images_[kLookNormal].package, kBackgroundImage);
      picture && picture->width() > 0) {
    canvas.save();
    canvas.clipPath(path, SkRegion::kIntersect_Op, true);
    canvas.drawBitmapRect(*picture, SkRect::MakeWH(static_cast<float>(view->GetWidth()), static_cast<float>(height)),
                          nullptr);
    canvas.restore();
  }
  if (!line.empty()) {
    paint.setColor(0x77FFFFFF);
    canvas.drawPoints(SkCanvas::kPolygon_PointMode, line.size(), line.data(), paint);
  }
}

}  // namespace kova::toolkit
