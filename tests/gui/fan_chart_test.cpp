// The fan-curve chart without a screen: its conversions, the rules that keep a dragged point on a sane curve, Undo,
// and points centred on their values at the screen's scale.
#include "gui/fan/fan_curve_chart.h"

#include <gtest/gtest.h>

#include "toolkit/controls/attributes.h"
#include "toolkit/core/view.h"

namespace kova::gui::fan {
namespace {

using toolkit::Ref;

// Plotting-area pixels of a temperature and a duty in units, as the Manual profile places points.
ChartPoint At(uint32_t t, uint32_t d) {
  FanCurve c{{t, 0, 0, 0, 0}, {d, 0, 0, 0, 0}};
  CurveToChartPoints(c, kPlotWidth, kPlotHeight);
  return {static_cast<int32_t>(c.t[0]), static_cast<int32_t>(c.d[0])};
}

FanProfile ManualProfile(std::array<uint32_t, 5> t, std::array<uint32_t, 5> d) {
  FanProfile p;
  p.fan_id = kChassisFanId;
  p.manual = {t, d};
  p.full_speed = kFullSpeedCurve;
  ConvertAllFanCurves(p, kPlotWidth, kPlotHeight);
  return p;
}

class FanChart : public ::testing::Test {
 protected:
  void SetUp() override {
    toolkit::SetScaleFactors({});
    parent_ = toolkit::CView::Create(nullptr);
    chart_ = toolkit::MakeRef<CFanCurveChart>(parent_.get());
    chart_->GetView()->SetBounds(0, 0, 515, 266);
    chart_->SetProfile(ManualProfile({0, 30, 50, 60, 75}, {51, 100, 150, 200, 255}));
    chart_->SetMode(kManual);
  }
  void TearDown() override { toolkit::SetScaleFactors({}); }
  // Drags a point to a temperature (its centre) at a chart height and drops it.
  void DragTo(size_t index, int32_t degrees, int32_t y) {
    const int32_t x = degrees * kPlotWidth / 100;
    chart_->DragPoint(index, x + 10, y + 10);
  }
  int32_t Degrees(size_t index) const { return ChartTemperature(chart_->GetPoints()[index].x); }

  Ref<toolkit::CView> parent_;
  Ref<CFanCurveChart> chart_;
};

TEST(FanChartPoints, CurvesAndChartPixelsConvertBothWays) {
  FanCurve full = kFullSpeedCurve;
  CurveToChartPoints(full, kPlotWidth, kPlotHeight);
  EXPECT_EQ(full.t, (std::array<uint32_t, 5>{495, 495, 495, 495, 1262}));
  EXPECT_EQ(full.d, (std::array<uint32_t, 5>{0, 0, 0, 0, 0}));
  // The dashboard's preview has its own size.
  FanCurve half{{50, 0, 0, 0, 0}, {128, 0, 0, 0, 0}};
  CurveToChartPoints(half, 236, 143);
  EXPECT_EQ(half.t[0], 118u);
  EXPECT_EQ(half.d[0], 72u);
  const struct { uint32_t t, d; } cases[] = {{0, 0}, {30, 51}, {50, 128}, {75, 255}, {100, 153}};
  for (const auto& c : cases) {
    const FanCurve back = ChartToCurvePoints({At(c.t, c.d), At(c.t, c.d), At(c.t, c.d), At(c.t, c.d), At(c.t, c.d)});
    EXPECT_EQ(back.t[0], c.t);
    EXPECT_NEAR(static_cast<int>(back.d[0]), static_cast<int>(c.d), 2) << c.t;
  }
  EXPECT_EQ(CFanCurveChart::FormatTooltip({248, 123}), u"Temperature: 50\u00B0C\nFan Power Duty: 50%");
}

TEST(FanChartPoints, EveryWholeValueReadsBackFromItsNearestPixel) {
  for (int32_t value = 0; value <= 100; ++value) {
    const int32_t x = (value * kPlotWidth + 50) / 100;
    const int32_t y = kPlotHeight - (value * kPlotHeight + 50) / 100;
    EXPECT_EQ(ChartTemperature(x), value);
    EXPECT_EQ(ChartDutyPercent(y), value);
  }
  // A pixel between two values reads as the nearer one: 101 pixels are 20.4 degrees, 102 are 20.6.
  EXPECT_EQ(ChartTemperature(101), 20);
  EXPECT_EQ(ChartTemperature(102), 21);
  EXPECT_EQ(ChartDutyPercent(kPlotHeight - 123), 50);
}

TEST_F(FanChart, OnlyTheInnerPointsOfManualModeShowAndMove) {
  const ChartPoints before = chart_->GetPoints();
  chart_->SetMode(kStandard);
  for (size_t i = 0; i < kPointCount; ++i) EXPECT_FALSE(chart_->point_view(i)->IsVisible()) << i;
  DragTo(2, 40, 60);
  EXPECT_EQ(chart_->GetPoints(), before);
  chart_->SetMode(kManual);
  const bool shown[] = {false, true, true, true, false};
  for (size_t i = 0; i < kPointCount; ++i) EXPECT_EQ(chart_->point_view(i)->IsVisible(), shown[i]) << i;
  DragTo(2, 40, 60);
  EXPECT_EQ(Degrees(2), 40);
  EXPECT_EQ(chart_->GetPoints()[2].y, 60);
}

TEST_F(FanChart, ADraggedPointKeepsFiveDegreesFromItsNeighbours) {
  const struct {
    size_t index;
    int32_t degrees;
    int32_t expected;
  } cases[] = {
      {2, 31, 35},  // within a degree of point 1: five degrees past it
      {2, 58, 55},  // too close to point 3: five degrees before it
      {1, 49, 45},  // too close to point 2
      {3, 90, 75},  // past the last point
      {3, 51, 55},
  };
  for (const auto& c : cases) {
    SetUp();
    DragTo(c.index, c.degrees, 100);
    EXPECT_EQ(Degrees(c.index), c.expected) << c.index << " to " << c.degrees;
  }
}

TEST_F(FanChart, ADroppedPointCarriesItsNeighboursAndStaysBetweenTheEnds) {
  // Point 1 dropped above points 2 and 3: both come up to it.
  DragTo(1, 30, 20);
  chart_->DropPoint(1);
  ChartPoints p = chart_->GetPoints();
  EXPECT_EQ(p[1].y, 20);
  EXPECT_EQ(p[2].y, 20);
  EXPECT_EQ(p[3].y, 20);
  EXPECT_TRUE(chart_->changed);
  // Point 3 dropped below point 0's duty stops at it, and carries the points on its left down with it.
  SetUp();
  const int32_t floor = chart_->GetPoints()[0].y;
  DragTo(3, 60, 246);
  chart_->DropPoint(3);
  p = chart_->GetPoints();
  EXPECT_EQ(p[3].y, floor);
  EXPECT_LE(p[2].y, floor);
}

TEST_F(FanChart, UndoGoesBackToTheLastSnapshotOrToANewProfile) {
  const ChartPoints original = chart_->GetPoints();
  DragTo(2, 40, 30);
  chart_->DropPoint(2);
  chart_->RestorePoints();
  EXPECT_EQ(chart_->GetPoints(), original);
  EXPECT_FALSE(chart_->changed);
  // Applied points are what Undo keeps.
  DragTo(2, 40, 30);
  chart_->SnapshotPoints();
  const ChartPoints applied = chart_->GetPoints();
  DragTo(2, 45, 90);
  chart_->RestorePoints();
  EXPECT_EQ(chart_->GetPoints(), applied);
  // A new profile (another drive, a new calibration) is what Undo goes back to, never stale points.
  DragTo(2, 45, 90);
  const FanProfile other = ManualProfile({0, 25, 45, 65, 75}, {77, 90, 160, 220, 255});
  chart_->SetProfile(other);
  chart_->RestorePoints();
  EXPECT_EQ(chart_->GetPoints()[2],
            (ChartPoint{static_cast<int32_t>(other.manual.t[2]), static_cast<int32_t>(other.manual.d[2])}));
  // Outside Manual mode nothing moves.
  DragTo(2, 40, 30);
  const ChartPoints dragged = chart_->GetPoints();
  chart_->SetMode(kTurbo);
  chart_->RestorePoints();
  EXPECT_EQ(chart_->GetPoints(), dragged);
}

TEST_F(FanChart, UndoTakesBackAFanOffChoiceThatWasNotApplied) {
  // Ticked and undone: the chart no longer draws a fan that stands still, as the controller was never told.
  chart_->fan_off = true;
  chart_->changed = true;
  chart_->RestorePoints();
  EXPECT_FALSE(chart_->fan_off);
  EXPECT_EQ(chart_->profile().fan_off, 0);
  // Ticked and applied: Undo keeps it.
  chart_->fan_off = true;
  chart_->SnapshotPoints();
  chart_->fan_off = false;
  chart_->RestorePoints();
  EXPECT_TRUE(chart_->fan_off);
  // A profile that comes with the fan off is what Undo goes back to.
  FanProfile off = ManualProfile({0, 30, 50, 60, 75}, {51, 100, 150, 200, 255});
  off.fan_off = 1;
  chart_->SetProfile(off);
  chart_->fan_off = false;
  chart_->RestorePoints();
  EXPECT_TRUE(chart_->fan_off);
}

TEST_F(FanChart, PointsAreCentredOnTheirValuesAtTheScreensScale) {
  toolkit::SetScaleFactors(toolkit::ScaleFactorsFor(1280, 1024));
  const toolkit::ScaleFactors s = toolkit::GetScaleFactors();
  chart_->SetPoint(2, {200, 100});
  const toolkit::CView* point = chart_->point_view(2);
  EXPECT_EQ(point->GetWidth(), s.X(21));
  EXPECT_EQ(point->GetX() + point->GetWidth() / 2, s.X(210));
  EXPECT_EQ(point->GetY() + point->GetHeight() / 2, s.Y(110));
  // A drag in screen pixels lands on the design value under the pointer.
  chart_->DragPoint(2, s.X(10 + 247), s.Y(10 + 123));
  EXPECT_NEAR(chart_->GetPoints()[2].x, 247, 1);
  EXPECT_NEAR(chart_->GetPoints()[2].y, 123, 1);
}

}  // namespace
}  // namespace kova::gui::fan
