#include "toolkit/controls/gauge.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "toolkit/core/layer.h"
#include "toolkit/images/image_cache.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {

CGaugeControl::CGaugeControl(CView* parent) : CControl(parent) {
  CView* content = content_view();
  needle_ = CView::Create(content).get();
  cap_ = CView::Create(content).get();
  const Ref<CTextElement> text = MakeRef<CTextElement>(content);
  text_ = text.get();
  text->SetTextSize(18);
  text->SetHorizontalMode(1);
  text->GetView()->SetAutoSize(true);
  text->GetView()->SetForeground(0xFF404040);
  text->SetText(u"0");
}

void CGaugeControl::OnWidthChanged() {
  CControlElement::OnWidthChanged();
  const int32_t w = content_view() != nullptr ? content_view()->GetWidth() : 0;
  for (const WeakRef<CView>& needle : {needle_, cap_}) {
    if (CView* v = needle.get()) {
      v->SetWidth(w);
      v->SetPivotX(kPivot);
    }
  }
  if (CTextElement* text = text_.get()) text->GetView()->SetX(static_cast<int32_t>(w * 0.57));
}

void CGaugeControl::OnHeightChanged() {
  CControlElement::OnHeightChanged();
  const int32_t h = content_view() != nullptr ? content_view()->GetHeight() : 0;
  for (const WeakRef<CView>& needle : {needle_, cap_}) {
    if (CView* v = needle.get()) {
      v->SetHeight(h);
      v->SetPivotY(kPivot);
    }
  }
  if (CTextElement* text = text_.get()) text->GetView()->SetY(static_cast<int32_t>(h * 0.57));
}

void CGaugeControl::ShowPackageImage(CView* view, const std::optional<efi::Guid>& package, uint16_t id) {
  if (view == nullptr || !package || id == 0) return;
  view->ShowImage(true);
  view->SetImageById(*package, id);
}

void CGaugeControl::SetProperties(AttributeList list) {
  CControl::SetProperties(list);
  CView* view = GetView();
  if (view == nullptr) return;
  const auto show_file = [](CView* v, const std::optional<efi::Guid>& file) {
    if (v == nullptr || !file) return;
    v->ShowImage(true);
    v->SetImageById(*file, 0);
  };
  const auto copy_package = [](std::optional<efi::Guid>& package, const AttributeNode& node) {
    if (!package) package = efi::Guid{};
    node.CopyInto(*package);
  };
  for (const AttributeNode& node : list) {
    switch (node.id) {
      case attr::kDialFile:
        dial_file_ = node.AsGuid();
        show_file(view, dial_file_);
        break;
      case attr::kNeedleFile:
        needle_file_ = node.AsGuid();
        show_file(needle_.get(), needle_file_);
        break;
      case attr::kCapFile:
        cap_file_ = node.AsGuid();
        show_file(cap_.get(), cap_file_);
        break;
      case attr::kStartAngle:
        start_angle_ = node.I32();
        break;
      case attr::kEndAngle:
        end_angle_ = node.I32();
        break;
      case attr::kDialPackage:
        copy_package(dial_package_, node);
        ShowPackageImage(view, dial_package_, dial_id_);
        break;
      case attr::kNeedlePackage:
        copy_package(needle_package_, node);
        ShowPackageImage(needle_.get(), needle_package_, needle_id_);
        break;
      case attr::kCapPackage:
        copy_package(cap_package_, node);
        ShowPackageImage(cap_.get(), cap_package_, cap_id_);
        break;
      case attr::kDialImageId:
        dial_id_ = node.U16();
        ShowPackageImage(view, dial_package_, dial_id_);
        break;
      case attr::kNeedleImageId:
        needle_id_ = node.U16();
        ShowPackageImage(needle_.get(), needle_package_, needle_id_);
        break;
      case attr::kCapImageId:
        cap_id_ = node.U16();
        ShowPackageImage(cap_.get(), cap_package_, cap_id_);
        break;
      default:
        break;
    }
  }
}

int32_t CGaugeControl::AngleFor(uint16_t value) const {
  const auto start = static_cast<float>(start_angle_), end = static_cast<float>(end_angle_);
  return static_cast<int32_t>(
      std::trunc(start + 90.0 + (end - start) * static_cast<float>(value) / (kMaximum - kMinimum)));
}

void CGaugeControl::SetData(std::optional<ByteView> data) {
  CControl::SetData(data);
  uint16_t value = 0;
  if (GetData()) std::memcpy(&value, GetData()->data(), std::min<size_t>(GetData()->size(), sizeof(value)));
  const int32_t angle = AngleFor(value);
  for (const WeakRef<CView>& needle : {needle_, cap_}) {
    if (CView* v = needle.get()) v->SetRotation(angle);
  }
  // The 16-bit value is widened before it is formatted, so a wider kind never reads past it.
  const uint64_t wide = value;
  const ByteView bytes(reinterpret_cast<const uint8_t*>(&wide), sizeof(wide));
  const WidgetValueKind kind = IsNumericKind(value_kind_) ? value_kind_ : WidgetValueKind::kU16;
  if (auto text = WidgetValueToText(bytes, kind, display_)) {
    if (CTextElement* element = text_.get()) element->SetText(*text);
  }
}

void CGaugeControl::SetValueRecord(ValueRecord record) {
  if (const auto* range = std::get_if<NumericRange>(&record);
      range != nullptr && value_kind_ >= WidgetValueKind::kI8 && value_kind_ <= WidgetValueKind::kI64) {
    display_ = range->display;
  }
  CControl::SetValueRecord(std::move(record));
}

void CGaugeControl::Paint(SkCanvas& canvas) {
  const CView* view = GetView();
  if (view == nullptr) return;
  const int32_t w = view->GetWidth(), h = view->GetHeight();
  // NOLINTNEXTLINE(bugprone-integer-division): whole pixels, so the centre lies on a pixel as the gauge's art expects
  const auto cx = static_cast<float>(w / 2), cy = static_cast<float>(h / 2);
  const auto start = static_cast<float>(start_angle_), end = static_cast<float>(end_angle_);
  // A dial without a sweep still shows its one tick at the start, labelled with the minimum; no second label follows.
  const double label_step = end != start ? (kMaximum - kMinimum) * major_step_ / (end - start) : 0.0;
  SkPaint paint;
  paint.setAntiAlias(true);
  // The labels draw with the setup's default typeface, as every text does.
  paint.setTypeface(GetFontTable().Find(nullptr));
  paint.setTextSize(12);
  paint.setColor(0xFF000000);
  canvas.save();
  RotateAbout(canvas, 90.0f, cx, cy);
  RotateAbout(canvas, start, cx, cy);
  const float y0 = static_cast<float>(h) * (1.0f - radius_fraction_) * 0.5f;
  double label = kMinimum;
  // Each step turns the canvas by the minor step, so the ticks are counted rather than summed as floats.
  const int steps = static_cast<int>(std::floor((end - start) / minor_step_ + 1e-4));
  for (int i = 0; i <= steps; ++i) {
    const float a = start + static_cast<float>(i) * minor_step_;
    const float offset = a - start;
    const bool major = std::trunc(offset / major_step_) * major_step_ == offset;
    if (major) {
      paint.setStrokeWidth(static_cast<float>(major_width_));
      paint.setColor(major_colour_);
      canvas.drawLine(cx, y0, cx, y0 + static_cast<float>(major_length_), paint);
      if (!(a == end && end - start == 360.0f)) {
        char digits[16];
        const int n = std::snprintf(digits, sizeof(digits), "%d", static_cast<int>(label));
        paint.setTextSize(static_cast<float>(label_size_));
        paint.setColor(label_colour_);
        const float x = (static_cast<float>(w) - static_cast<float>(label_size_) * static_cast<float>(n) / 2) / 2;
        canvas.drawText(digits, static_cast<size_t>(n), x, y0 + static_cast<float>(major_length_) + 20.0f, paint);
        label += label_step;
      }
    } else {
      paint.setStrokeWidth(static_cast<float>(minor_width_));
      paint.setColor(minor_colour_);
      canvas.drawLine(cx, y0, cx, y0 + static_cast<float>(minor_length_), paint);
    }
    RotateAbout(canvas, minor_step_, cx, cy);
  }
  canvas.restore();
}

}  // namespace kova::toolkit
