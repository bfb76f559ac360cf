#include "gui/fan/fan_curve_chart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "SkPath.h"
#include "gui/theme/colours.h"
#include "gui/theme/images.h"
#include "gui/theme/metrics.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/ui_app.h"

namespace kova::gui::fan {

namespace {

// To the nearest whole number, halves away from zero.
float Round(float value) { return std::round(value); }
int32_t RoundToInt(float value) { return static_cast<int32_t>(std::lround(value)); }

const toolkit::ScaleFactors& Scale() { return toolkit::GetScaleFactors(); }

}  // namespace

void CurveToChartPoints(FanCurve& curve, int32_t width, int32_t height) {
  const auto w = static_cast<float>(width), h = static_cast<float>(height);
  for (size_t k = 0; k < 5; ++k) {
    const float percent = Round(static_cast<float>(curve.d[k]) * 100.0f / 255.0f);
    curve.t[k] = static_cast<uint32_t>(Round(w * static_cast<float>(curve.t[k]) / 100.0f));
    curve.d[k] = static_cast<uint32_t>(std::max(0.0f, Round(h - percent * h / 100.0f)));
  }
}

FanCurve ChartToCurvePoints(const ChartPoints& points) {
  FanCurve curve;
  for (size_t k = 0; k < kPointCount; ++k) {
    const float percent = Round(static_cast<float>(kPlotHeight - points[k].y) * 100.0f / kPlotHeight);
    curve.t[k] = static_cast<uint32_t>(std::max(0.0f, Round(static_cast<float>(points[k].x) * 100.0f / kPlotWidth)));
    curve.d[k] = static_cast<uint32_t>(std::max(0.0f, Round(percent * 255.0f / 100.0f)));
  }
  return curve;
}

void ConvertAllFanCurves(FanProfile& profile, int32_t width, int32_t height) {
  for (FanCurve* curve : {&profile.standard, &profile.turbo, &profile.silent, &profile.full_speed, &profile.manual})
    CurveToChartPoints(*curve, width, height);
}

int32_t ChartTemperature(int32_t x) { return RoundToInt(static_cast<float>(x) * 100.0f / kPlotWidth); }

int32_t ChartDutyPercent(int32_t y) { return RoundToInt(static_cast<float>(kPlotHeight - y) * 100.0f / kPlotHeight); }

// One point of the curve: a knob that the pointer drags while the chart allows it.
class CFanCurvePoint final : public toolkit::CControl, public toolkit::CPointerListener {
 public:
  static constexpr int32_t kSize = 21;
  CFanCurvePoint(toolkit::CView* parent, CFanCurveChart* chart, size_t index)
      : CControl(parent), chart_(chart), index_(index) {
    toolkit::CView* view = GetView();
    view->SetDrawFill(false);
    view->SetDrawBorder(false);
    view->SetInteractive(true);
    view->SetWidth(Scale().X(kSize));
    view->SetHeight(Scale().Y(kSize));
    view->SetVisible(false);
    ShowLook();
  }
  ~CFanCurvePoint() override { EndDrag(); }

  void OnLButtonDown(const toolkit::PointerEvent&) override {
    if (!draggable || state_ != toolkit::ControlState::kNormal || dragging_) return;
    dragging_ = true;
    slot_ = toolkit::GetUiApp().AddPointerListener(this);
    ShowLook();
  }
  void OnLButtonUp(const toolkit::PointerEvent&) override { LeftUp(0, 0); }
  void OnPointerEnter(const toolkit::PointerEvent& event) override {
    CControl::OnPointerEnter(event);
    ShowLook();
  }
  void OnPointerLeave(const toolkit::PointerEvent& event) override {
    CControl::OnPointerLeave(event);
    ShowLook();
  }
  void SetState(toolkit::ControlState state) override {
    CControl::SetState(state);
    if (state != toolkit::ControlState::kNormal) EndDrag();
    ShowLook();
  }

  void Move(int32_t x, int32_t y) override {
    if (CFanCurveChart* chart = chart_.get(); chart != nullptr && dragging_) chart->DragPoint(index_, x, y);
  }
  void LeftUp(int32_t, int32_t) override {
    if (!dragging_) return;
    EndDrag();
    const toolkit::Ref<CFanCurveChart> chart = chart_.lock();
    if (chart) chart->DropPoint(index_);
  }
  void CancelGesture() override { LeftUp(0, 0); }

  // By keyboard a focused point moves a degree left or right and a percent up or down, under the same rules.
  bool HandleKey(EngineAction action) override {
    const toolkit::Ref<CFanCurveChart> chart = chart_.lock();
    if (!chart || !draggable || state_ != toolkit::ControlState::kNormal) return CControl::HandleKey(action);
    switch (action) {
      case EngineAction::kLeft:
        return chart->StepPoint(index_, -1, 0), true;
      case EngineAction::kRight:
        return chart->StepPoint(index_, 1, 0), true;
      case EngineAction::kUp:
        return chart->StepPoint(index_, 0, 1), true;
      case EngineAction::kDown:
        return chart->StepPoint(index_, 0, -1), true;
      default:
        return CControl::HandleKey(action);
    }
  }
  void OnSetFocus() override {
    const toolkit::Ref<CFanCurvePoint> keep(this);
    CControl::OnSetFocus();
    ShowLook();
    if (const toolkit::Ref<CFanCurveChart> chart = chart_.lock()) chart->ShowPointTooltip(index_);
  }
  void OnKillFocus() override {
    const toolkit::Ref<CFanCurvePoint> keep(this);
    CControl::OnKillFocus();
    ShowLook();
    if (const toolkit::Ref<CFanCurveChart> chart = chart_.lock()) chart->HideTooltip();
  }

  bool draggable = false;

 private:
  void EndDrag() {
    if (!dragging_) return;
    dragging_ = false;
    toolkit::GetUiApp().RemovePointerListener(slot_, this);
    slot_ = -1;
    ShowLook();
  }
  void ShowLook() {
    toolkit::CView* view = GetView();
    if (view == nullptr) return;
    const uint16_t id = state_ == toolkit::ControlState::kDisabled ? theme::kFanPointDisabledImage
                        : dragging_ || pointer_over_ || focused_   ? theme::kFanPointActiveImage
                                                                   : theme::kFanPointImage;
    view->SetImageById(images_[toolkit::kLookNormal].package, id);
    view->ShowImage(true);
    view->Invalidate();
  }

  toolkit::WeakRef<CFanCurveChart> chart_;
  size_t index_;
  bool dragging_ = false;
  int slot_ = -1;
};

CFanCurveChart::CFanCurveChart(toolkit::CView* parent) : CControl(parent) {
  toolkit::CView* view = GetView();
  view->SetDrawFill(false);
  view->SetDrawBorder(false);
  for (size_t i = 0; i < kPointCount; ++i) {
    const toolkit::Ref<CFanCurvePoint> point = toolkit::MakeRef<CFanCurvePoint>(view, this, i);
    point_controls_[i] = point.get();
  }
  SetMode(kManual);
}

CFanCurveChart::~CFanCurveChart() { HideTooltip(); }

toolkit::CView* CFanCurveChart::point_view(size_t index) const {
  const CFanCurvePoint* point = point_control(index);
  return point != nullptr ? point->GetView() : nullptr;
}

CFanCurvePoint* CFanCurveChart::point_control(size_t index) const {
  return index < kPointCount ? point_controls_[index].get() : nullptr;
}

void CFanCurveChart::SetProperties(toolkit::AttributeList list) {
  CControl::SetProperties(list);
  for (const toolkit::AttributeNode& node : list) {
    switch (node.id) {
      case chart_attr::kProfile:
        if (node.value.size() == sizeof(FanProfile)) {
          FanProfile profile;
          std::memcpy(&profile, node.value.data(), sizeof(profile));
          SetProfile(profile);
        }
        break;
      case chart_attr::kValue1:
        value1_ = node.U32();
        break;
      case chart_attr::kValue2:
        value2_ = node.U32();
        break;
      case chart_attr::kXMargin:
        x_margin_ = node.I32();
        break;
      case chart_attr::kYMargin:
        y_margin_ = node.I32();
        break;
      default:
        break;
    }
  }
  PlacePoints();
}

void CFanCurveChart::OnNotify(uint32_t code) {
  if (toolkit::CView* view = GetView()) view->PostEvent(code);
}

void CFanCurveChart::OnWidthChanged() {
  CControl::OnWidthChanged();
  PlacePoints();
}

void CFanCurveChart::OnHeightChanged() {
  CControl::OnHeightChanged();
  PlacePoints();
}

void CFanCurveChart::SetMode(uint32_t mode) {
  mode_ = mode;
  drag_enabled_ = mode == kManual;
  for (size_t i = 0; i < kPointCount; ++i) {
    CFanCurvePoint* point = point_control(i);
    if (point == nullptr) continue;
    const bool inner = i > 0 && i + 1 < kPointCount;
    point->GetView()->SetVisible(drag_enabled_ && inner);
    point->draggable = drag_enabled_ && inner;
    point->GetView()->SetFocusable(drag_enabled_ && inner);
  }
  if (!drag_enabled_) HideTooltip();
  if (toolkit::CView* view = GetView()) view->Invalidate();
}

void CFanCurveChart::SetPointsEnabled(bool enabled) {
  for (size_t i = 1; i + 1 < kPointCount; ++i) {
    CFanCurvePoint* point = point_control(i);
    if (point == nullptr) continue;
    point->SetState(enabled ? toolkit::ControlState::kNormal : toolkit::ControlState::kDisabled);
    // The state shows a control; whether a point shows is the mode's to say.
    point->GetView()->SetVisible(drag_enabled_);
  }
  if (!enabled) HideTooltip();
}

void CFanCurveChart::RegisterPointFocus() {
  const toolkit::CView* view = GetView();
  if (view == nullptr || !view->IsVisible()) return;
  for (size_t i = 1; i + 1 < kPointCount; ++i) {
    CFanCurvePoint* point = point_control(i);
    if (point != nullptr && point->GetView()->IsVisible()) point->RegisterFocus();
  }
}

void CFanCurveChart::SetProfile(const FanProfile& profile) {
  profile_ = profile;
  fan_off = profile.fan_off != 0;
  drive_type = profile.drive_type;
  fan_id = profile.fan_id;
  // The points and what Undo goes back to are the profile's own manual curve.
  for (size_t k = 0; k < kPointCount; ++k) {
    saved_[k] = {static_cast<int32_t>(profile.manual.t[k]), static_cast<int32_t>(profile.manual.d[k])};
  }
  points_ = saved_;
  changed = false;
  PlacePoints();
}

void CFanCurveChart::SetPoint(size_t index, ChartPoint point) {
  if (index >= kPointCount) return;
  points_[index] = {std::clamp(point.x, 0, kPlotWidth), std::clamp(point.y, 0, kPlotHeight)};
  PlacePoints();
}

void CFanCurveChart::SnapshotPoints() {
  saved_ = points_;
  for (size_t k = 0; k < kPointCount; ++k) {
    profile_.manual.t[k] = static_cast<uint32_t>(points_[k].x);
    profile_.manual.d[k] = static_cast<uint32_t>(points_[k].y);
  }
  profile_.fan_off = fan_off ? 1 : 0;
  profile_.drive_type = drive_type;
  if (mode_ == kManual) changed = false;
  if (toolkit::CView* view = GetView()) view->Invalidate();
}

void CFanCurveChart::RestorePoints() {
  if (mode_ != kManual) return;
  points_ = saved_;
  // The fan-off choice goes back with the points, to what was last applied or given.
  fan_off = profile_.fan_off != 0;
  PlacePoints();
  SnapshotPoints();
}

bool CFanCurveChart::Visible(size_t index) const {
  const CFanCurvePoint* point = point_control(index);
  return point != nullptr && point->GetView()->IsVisible();
}

void CFanCurveChart::PlacePoints() {
  const toolkit::ScaleFactors& s = Scale();
  for (size_t i = 0; i < kPointCount; ++i) {
    CFanCurvePoint* point = point_control(i);
    if (point == nullptr) continue;
    toolkit::CView* view = point->GetView();
    view->SetWidth(s.X(CFanCurvePoint::kSize));
    view->SetHeight(s.Y(CFanCurvePoint::kSize));
    // Centred on its value.
    view->SetX(s.X(x_margin_ + points_[i].x) - view->GetWidth() / 2);
    view->SetY(s.Y(y_margin_ + points_[i].y) - view->GetHeight() / 2);
  }
  if (toolkit::CView* view = GetView()) view->Invalidate();
}

void CFanCurveChart::DragPoint(size_t index, int32_t screen_x, int32_t screen_y) {
  const toolkit::CView* view = GetView();
  if (!drag_enabled_ || view == nullptr || index >= kPointCount || !Visible(index)) return;
  const toolkit::ScaleFactors& s = Scale();
  // Back into design pixels of the plotting area.
  const int32_t x = static_cast<int32_t>(static_cast<float>(screen_x - view->GetScreenX()) / s.horizontal) - x_margin_;
  const int32_t y = static_cast<int32_t>(static_cast<float>(screen_y - view->GetScreenY()) / s.vertical) - y_margin_;
  MovePoint(index, x, y);
  PlacePoints();
  const toolkit::CUiApp& app = toolkit::GetUiApp();
  ShowTooltip(index, app.pointer_x(), app.pointer_y());
}

void CFanCurveChart::StepPoint(size_t index, int32_t degrees, int32_t percent) {
  if (!drag_enabled_ || index >= kPointCount || !Visible(index)) return;
  const ChartPoint p = points_[index];
  const int32_t t = std::clamp(ChartTemperature(p.x) + degrees, 0, 100);
  const int32_t d = std::clamp(ChartDutyPercent(p.y) + percent, 0, 100);
  const int32_t x = degrees == 0 ? p.x : RoundToInt(static_cast<float>(t) * kPlotWidth / 100.0f);
  const int32_t y = percent == 0 ? p.y : kPlotHeight - RoundToInt(static_cast<float>(d) * kPlotHeight / 100.0f);
  MovePoint(index, x, y);
  SettlePoint(index);
  PlacePoints();
  ShowPointTooltip(index);
  changed = true;
  const toolkit::Ref<CFanCurveChart> keep(this);
  Report(toolkit::WidgetActionCode::kCommit, std::nullopt, true);
}

void CFanCurveChart::MovePoint(size_t index, int32_t x, int32_t y) {
  ChartPoint& p = points_[index];
  p = {std::clamp(x, 0, kPlotWidth), std::clamp(y, 0, kPlotHeight)};
  // The inner points keep their order and about five degrees between them: a point that comes within a point's
  // width of its neighbour snaps five degrees from it.
  const auto t = [&](size_t i) { return ChartTemperature(points_[i].x); };
  const auto edge = [&](size_t i) { return ChartTemperature(points_[i].x + CFanCurvePoint::kSize); };
  std::optional<int32_t> temperature;
  if (index == 1) {
    if (p.x < points_[0].x) {
      temperature = t(0);
    } else if (t(2) < edge(1) + 1) {
      temperature = t(2) - 5;
    }
  } else if (index == 2) {
    if (t(2) < edge(1) + 1) {
      temperature = t(1) + 5;
    } else if (t(3) < edge(2) + 1) {
      temperature = t(3) - 5;
    }
  } else if (index == 3) {
    if (t(3) < edge(2) + 1) {
      temperature = t(2) + 5;
    } else if (points_[4].x < p.x) {
      temperature = t(4);
    }
  }
  if (temperature) {
    const int32_t snapped = RoundToInt(static_cast<float>(*temperature) * kPlotWidth / 100.0f);
    p.x = std::clamp(snapped, 0, kPlotWidth);
  }
}

void CFanCurveChart::DropPoint(size_t index) {
  if (index >= kPointCount) return;
  SettlePoint(index);
  PlacePoints();
  // The tooltip goes with the release.
  HideTooltip();
  changed = true;
  const toolkit::Ref<CFanCurveChart> keep(this);
  Report(toolkit::WidgetActionCode::kCommit, std::nullopt, true);
}

void CFanCurveChart::SettlePoint(size_t index) {
  ChartPoint& p = points_[index];
  p.y = std::clamp(p.y, 0, kPlotHeight);
  // A duty never below the first point's nor above the last point's; the neighbours follow a point that passes them.
  if (index > 0) {
    if (!Visible(0)) p.y = std::min(p.y, points_[0].y);
    for (size_t j = index; j-- > 0;) {
      if (!Visible(j) || points_[j].y >= p.y) break;
      points_[j].y = p.y;
    }
  }
  if (index + 1 < kPointCount) {
    if (!Visible(kPointCount - 1)) p.y = std::max(p.y, points_[kPointCount - 1].y);
    for (size_t j = index + 1; j < kPointCount; ++j) {
      if (!Visible(j) || points_[j].y <= p.y) break;
      points_[j].y = p.y;
    }
  }
}

std::u16string CFanCurveChart::FormatTooltip(ChartPoint point) {
  char text[200];
  snprintf(text, sizeof text,
           "Temperature: %d\xC2\xB0"
           "C\nFan Power Duty: %d%%",
           ChartTemperature(point.x), ChartDutyPercent(point.y));
  std::u16string out;
  // The text is ASCII but for the degree sign.
  for (const char* c = text; *c != '\0'; ++c) {
    if (static_cast<unsigned char>(*c) == 0xC2 && static_cast<unsigned char>(c[1]) == 0xB0) {
      out += u'\u00B0';
      ++c;
    } else {
      out += static_cast<char16_t>(*c);
    }
  }
  return out;
}

void CFanCurveChart::ShowPointTooltip(size_t index) {
  const toolkit::CView* point = point_view(index);
  if (point == nullptr || !point->IsVisible()) return;
  // Where the pointer would hold it: at the point's centre. Near the right edge it stands left of the point.
  const toolkit::ScaleFactors& s = Scale();
  int32_t x = point->GetScreenX() + point->GetWidth() / 2;
  const int32_t y = point->GetScreenY() + point->GetHeight() / 2;
  const auto right = static_cast<int32_t>(toolkit::GetDesktopElement().screen_width());
  if (x + s.X(theme::kTooltipReachX) > right) x = std::max(0, x - s.X(theme::kFanTooltipWidth));
  ShowTooltip(index, x, y);
}

void CFanCurveChart::ShowTooltip(size_t index, int32_t x, int32_t y) {
  toolkit::CTooltip* tooltip = toolkit::GetDesktopElement().tooltip();
  toolkit::CView* tip = tooltip != nullptr ? tooltip->GetView() : nullptr;
  if (tip == nullptr) return;
  const toolkit::ScaleFactors& s = Scale();
  const toolkit::CDesktopElement& desktop = toolkit::GetDesktopElement();
  if (x + s.X(theme::kTooltipReachX) > static_cast<int32_t>(desktop.screen_width()) ||
      y + s.Y(theme::kTooltipReachY) > static_cast<int32_t>(desktop.screen_height())) {
    HideTooltip();
    return;
  }
  // The text is laid out in the tip's width: a tip that was hidden has none.
  tip->SetWidth(s.X(theme::kFanTooltipWidth));
  tooltip->SetText(FormatTooltip(points_[index]));
  tip->SetX(x);
  tip->SetY(y + s.Y(theme::kTooltipOffsetY));
  tip->SetWidth(s.X(theme::kFanTooltipWidth));
  const int32_t text_height = tooltip->text() != nullptr ? tooltip->text()->GetView()->GetHeight() + 6 : 0;
  tip->SetHeight(std::max(s.Y(theme::kTooltipHeight), text_height));
  tip->SetVisible(true);
  tip->BringToFront();
  tip->Invalidate();
}

void CFanCurveChart::HideTooltip() {
  toolkit::CTooltip* tooltip = toolkit::GetDesktopElement().tooltip();
  toolkit::CView* tip = tooltip != nullptr ? tooltip->GetView() : nullptr;
  if (tip == nullptr || !tip->IsVisible()) return;
  tip->SetBounds(0, 0, 0, 0);
  tip->SetVisible(false);
}

void CFanCurveChart::Paint(SkCanvas& canvas) {
  CControlElement::Paint(canvas);
  const toolkit::CView* view = GetView();
  if (view == nullptr) return;
  const toolkit::ScaleFactors& s = Scale();
  const float mx = static_cast<float>(x_margin_) * s.horizontal;
  const float my = static_cast<float>(y_margin_) * s.vertical;
  const auto w = static_cast<float>(view->GetWidth());
  const float bottom = my + kPlotHeight * s.vertical;
  const auto at = [&](int32_t x, int32_t y) {
    return SkPoint::Make(mx + static_cast<float>(x) * s.horizontal, my + static_cast<float>(y) * s.vertical);
  };
  std::vector<SkPoint> line;
  const auto draw = [&](uint32_t colour, bool fill) {
    SkPaint paint;
    paint.setAntiAlias(true);
    if (fill) {
      SkPath area;
      area.moveTo(line.front());
      for (const SkPoint& p : line) area.lineTo(p);
      area.lineTo(w - mx, bottom);
      area.close();
      paint.setColor(theme::kFanCurveFill);
      canvas.drawPath(area, paint);
    }
    SkPath path;
    path.moveTo(line.front());
    for (size_t i = 1; i < line.size(); ++i) path.lineTo(line[i]);
    paint.setColor(colour);
    paint.setStyle(SkPaint::kStroke_Style);
    paint.setStrokeWidth(2.0f * s.vertical);
    paint.setStrokeJoin(SkPaint::kRound_Join);
    canvas.drawPath(path, paint);
  };
  if (mode_ != kManual) {
    const FanCurve& c = profile_.CurveOf(mode_);
    line = {SkPoint::Make(mx, bottom), at(0, static_cast<int32_t>(c.d[0]))};
    for (size_t k = 0; k < 5; ++k) line.push_back(at(static_cast<int32_t>(c.t[k]), static_cast<int32_t>(c.d[k])));
    line.push_back(SkPoint::Make(w - mx, at(0, static_cast<int32_t>(c.d[4])).y()));
    draw(theme::kFanCurve, true);
    return;
  }
  // The applied curve beneath, the edited one on top; the manual curve starts at point 1.
  for (const ChartPoints* points : {&saved_, &points_}) {
    const ChartPoints& p = *points;
    line = {SkPoint::Make(mx, bottom), fan_off ? SkPoint::Make(at(p[1].x, 0).x(), bottom) : at(0, p[1].y),
            at(p[1].x, p[1].y), at(p[1].x, p[1].y)};
    for (size_t k = 2; k < kPointCount; ++k) line.push_back(at(p[k].x, p[k].y));
    line.push_back(SkPoint::Make(w - mx, at(0, p[4].y).y()));
    const bool edited = points == &points_;
    draw(edited ? theme::kFanCurve : theme::kFanCurveApplied, edited);
  }
}

}  // namespace kova::gui::fan
