#pragma once
// The fan-curve chart: one fan's temperature-to-duty curve for its profile, drawn over a 495 x 246 plotting area
// (0-100 degrees across, 0-100 percent up). In Manual mode the three inner points of the five-point curve can be
// dragged with the pointer or, focused, moved with the arrow keys, a tooltip telling the point's temperature and
// duty, while the last applied curve stays drawn beneath. A point is centred on its value. Values are in plotting-area
// pixels of the 1024 x 768 design; the chart scales them to the screen.

#include <array>
#include <cstdint>

#include "gui/fan/fan_profile.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/ref.h"

namespace kova::gui::fan {

inline constexpr int32_t kPlotWidth = 495;
inline constexpr int32_t kPlotHeight = 246;
inline constexpr size_t kPointCount = 5;

// The attributes that the chart reads after the base ones.
namespace chart_attr {
inline constexpr uint32_t kProfile = 361;  // a FanProfile whose curves are in chart pixels
inline constexpr uint32_t kValue1 = 362;
inline constexpr uint32_t kValue2 = 363;
inline constexpr uint32_t kXMargin = 364;
inline constexpr uint32_t kYMargin = 365;
}  // namespace chart_attr

struct ChartPoint {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const ChartPoint&, const ChartPoint&) = default;
};
using ChartPoints = std::array<ChartPoint, kPointCount>;

// Curve values to chart pixels of a width and height, and back (for the page's 495 x 246).
void CurveToChartPoints(FanCurve& curve, int32_t width, int32_t height);
FanCurve ChartToCurvePoints(const ChartPoints& points);
void ConvertAllFanCurves(FanProfile& profile, int32_t width, int32_t height);
// What a point's position means.
int32_t ChartTemperature(int32_t x);
int32_t ChartDutyPercent(int32_t y);

class CFanCurvePoint;

class CFanCurveChart final : public toolkit::CControl {
 public:
  explicit CFanCurveChart(toolkit::CView* parent);
  ~CFanCurveChart() override;

  void Paint(SkCanvas& canvas) override;
  bool PaintsLayer() const override { return true; }
  void SetProperties(toolkit::AttributeList list) override;
  // Every code climbs on to the chart's own ancestors.
  void OnNotify(uint32_t code) override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;

  // Hides every point and shows the inner three in Manual mode, where they can be dragged.
  void SetMode(uint32_t mode);
  uint32_t mode() const { return mode_; }
  // The inner points take the pointer, or stand greyed (while the fan list has the key focus); in every mode, for
  // Manual to find them so.
  void SetPointsEnabled(bool enabled);
  // The profile copy (curves in chart pixels). A new profile is also what Undo goes back to.
  void SetProfile(const FanProfile& profile);
  const FanProfile& profile() const { return profile_; }
  ChartPoints GetPoints() const { return points_; }
  void SetPoint(size_t index, ChartPoint point);
  const ChartPoints& saved_points() const { return saved_; }
  // Keeps the current points (and the fan-off and drive choices) as the ones to go back to.
  void SnapshotPoints();
  // Manual mode only: the points and the fan-off choice go back to the saved ones.
  void RestorePoints();

  bool fan_off = false;
  uint32_t drive_type = kDc;
  uint32_t fan_id = 0;
  bool changed = false;

  // The pointer's part: a point follows the pointer under the curve's rules, and is dropped.
  void DragPoint(size_t index, int32_t screen_x, int32_t screen_y);
  void DropPoint(size_t index);
  // The keyboard's part: a point moves by whole degrees and percents under the same rules, each step a drop.
  void StepPoint(size_t index, int32_t degrees, int32_t percent);
  // The tooltip of a point, at the point (for the keyboard), or hidden.
  void ShowPointTooltip(size_t index);
  void HideTooltip();
  // The shown inner points join the key focus order (greyed ones as entries that take no focus).
  void RegisterPointFocus();
  // The tooltip text of a point.
  static std::u16string FormatTooltip(ChartPoint point);
  // The view of a point (null for an index past the last).
  toolkit::CView* point_view(size_t index) const;

 private:
  CFanCurvePoint* point_control(size_t index) const;
  void PlacePoints();
  // The drag rules (order and spacing of the temperatures) and the drop rules (duties between the ends, the
  // neighbours following), on design pixels.
  void MovePoint(size_t index, int32_t x, int32_t y);
  void SettlePoint(size_t index);
  void ShowTooltip(size_t index, int32_t x, int32_t y);
  bool Visible(size_t index) const;

  FanProfile profile_{};
  ChartPoints points_{};
  ChartPoints saved_{};
  std::array<toolkit::WeakRef<CFanCurvePoint>, kPointCount> point_controls_;
  uint32_t mode_ = kManual;
  bool drag_enabled_ = true;
  int32_t x_margin_ = 10;
  int32_t y_margin_ = 10;
  uint32_t value1_ = 0;
  uint32_t value2_ = 0;
};

}  // namespace kova::gui::fan
