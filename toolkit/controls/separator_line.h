#pragma once
// Two small controls: the separator line, a 2-pixel line across the control's width in its text colour (white when
// none is set), and the history graph, which fills the area under its most recent samples (one per pixel column,
// attribute 303) with its background picture, or draws one of five five-point curves (attribute 387's first byte
// selects curve mode; attribute 361 holds the curves).

#include <array>
#include <cstdint>
#include <vector>

#include "toolkit/controls/control.h"
#include "toolkit/controls/separator_line_element.h"

namespace kova::toolkit {

class CSeparatorLine final : public CControl {
 public:
  explicit CSeparatorLine(CView* parent);
  void OnXChanged() override;
  void OnYChanged() override;
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  CView* line_view() const;

 private:
  WeakRef<CSeparatorLineElement> line_;
};

class CHistoryGraph final : public CControl {
 public:
  static constexpr uint16_t kBackgroundImage = 1838;
  static constexpr uint32_t kDefaultCurveColour = 0xFFF2B700;
  explicit CHistoryGraph(CView* parent);
  ~CHistoryGraph() override;

  void Paint(SkCanvas& canvas) override;
  bool PaintsLayer() const override { return true; }
  void OnCallbackTimer(uint32_t handle) override;
  void SetProperties(AttributeList list) override;
  void SetState(ControlState state) override;

  // Shifts the samples one place towards the start, stores the newest last and repaints.
  void AddSample(uint16_t sample);
  std::vector<uint16_t>& samples() { return samples_; }
  uint16_t full_scale() const;
  bool curve_mode() const { return options_[0] != 0; }

 private:
  std::vector<uint16_t> samples_;
  std::array<uint8_t, 16> options_{};
  std::array<int32_t, 56> curves_{};
  int32_t x_margin_ = 0, y_margin_ = 0;
  uint32_t curve_colour_ = kDefaultCurveColour;
  uint32_t timer_ = 0;
};

}  // namespace kova::toolkit
