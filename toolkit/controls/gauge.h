#pragma once
// A 16-bit value on a circular dial: a scale of major and minor ticks with value labels over an optional dial image,
// a needle and a cap (each optionally an image) turned to the value's angle, and the value as text. The dial runs
// from 0 to 900 between the start and end angles (attributes 517 and 518, in degrees).

#include <cstdint>
#include <optional>
#include <string>

#include "toolkit/controls/control.h"
#include "toolkit/text/text_element.h"

namespace kova::toolkit {

class CGaugeControl final : public CControl {
 public:
  static constexpr double kMinimum = 0.0;
  static constexpr double kMaximum = 900.0;
  static constexpr int32_t kPivot = 100;
  explicit CGaugeControl(CView* parent);

  void Paint(SkCanvas& canvas) override;
  bool PaintsLayer() const override { return true; }
  void OnWidthChanged() override;
  void OnHeightChanged() override;
  void SetProperties(AttributeList list) override;
  void SetData(std::optional<ByteView> data) override;
  void SetValueRecord(ValueRecord record) override;
  CView* GetContentView() override { return GetView(); }

  // The needles' angle for a value, in degrees clockwise from straight up.
  int32_t AngleFor(uint16_t value) const;
  CView* needle_view() const { return needle_.get(); }
  CView* cap_view() const { return cap_.get(); }
  CTextElement* value_text() const { return text_.get(); }

 private:
  void ShowPackageImage(CView* view, const std::optional<efi::Guid>& package, uint16_t id);

  WeakRef<CView> needle_, cap_;
  WeakRef<CTextElement> text_;
  std::optional<efi::Guid> dial_file_, needle_file_, cap_file_;
  std::optional<efi::Guid> dial_package_, needle_package_, cap_package_;
  uint16_t dial_id_ = 0, needle_id_ = 0, cap_id_ = 0;
  int32_t start_angle_ = 0, end_angle_ = 0;
  int32_t major_width_ = 3, major_length_ = 8, minor_width_ = 2, minor_length_ = 5;
  NumberDisplay display_ = NumberDisplay::kSignedDecimal;
  int32_t label_size_ = 10;
  uint32_t major_colour_ = 0xFFD06515, minor_colour_ = 0xFF404040, label_colour_ = 0xFF404040;
  float major_step_ = 30.0f, minor_step_ = 6.0f;
  float radius_fraction_ = 0.8f;
};

}  // namespace kova::toolkit
