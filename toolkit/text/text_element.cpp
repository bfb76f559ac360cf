#include "toolkit/text/text_element.h"

#include "SkBlurMaskFilter.h"
#include "SkCanvas.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/view.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

constexpr float kCaretHeight = 16;

// The tooltip: black text in a white box, the text this far inside each edge. The box starts at a placeholder size
// until its first text sizes it.
constexpr int32_t kTooltipTextSize = 12;  // at the design height, scaled with the screen
constexpr int32_t kTooltipPadding = 3;
constexpr int32_t kTooltipTextWidth = 300;
constexpr int32_t kTooltipInitialSize = 100;
constexpr uint32_t kTooltipTextColour = 0xff000000;
constexpr uint32_t kTooltipBackground = 0xffffffff;

float BlurSigma(int32_t radius) { return radius > 0 ? 0.57735f * static_cast<float>(radius) + 0.5f : 0; }

}  // namespace

CTextElement::CTextElement(CView* parent) {
  CView* view = CreateView(parent).get();
  view->SetHasContent(true);
  if (parent != nullptr) parent->NotifyChildAdded(view);
}

SkPaint CTextElement::MakePaint(uint32_t colour) const {
  SkPaint paint;
  paint.setAntiAlias(true);
  paint.setTextSize(static_cast<float>(text_size_ > 0 ? text_size_ : 12));
  paint.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  paint.setColor(colour);
  paint.setTypeface(GetFontTable().Find(font_id_ ? &*font_id_ : nullptr));
  return paint;
}

Rect CTextElement::TextRect(int32_t width, int32_t height) const {
  const float left = static_cast<float>(left_offset_ + h_inset_);
  return {left, static_cast<float>(v_inset_), left + static_cast<float>(width - 2 * h_inset_ - right_inset_),
          static_cast<float>(v_inset_ + (height - 2 * v_inset_))};
}

TextMode CTextElement::Mode() const {
  if (multi_line_) return word_wrap_ ? TextMode::kLinesWords : TextMode::kLinesChars;
  return word_wrap_ ? TextMode::kOneLineWords : TextMode::kOneLineChars;
}

void CTextElement::SetText(std::u16string_view text) {
  CView* view = GetView();
  if (view == nullptr || (text.empty() && text_.empty())) return;
  const Ref<CView> keep(view);
  text_.assign(text);
  const SkPaint paint = MakePaint(0xff000000);
  const int32_t shadow = view->DrawsShadow() ? 2 * shadow_size_ : 0;
  box_.spacing_factor = spacing_factor_;
  box_.spacing_extra = spacing_extra_;
  box_.valign = TextVAlign::kBottom;
  if (view->GetAutoSize()) {
    box_.SetText(text_, paint);
    const CView* parent = view->GetParent();
    box_.box = TextRect(parent != nullptr ? parent->GetWidth() : view->GetWidth(),
                        parent != nullptr ? parent->GetHeight() : view->GetHeight());
    const auto height = static_cast<int32_t>(box_.GetTextHeight()) + 2 * v_inset_ + 4 + shadow;
    const int32_t width = 2 * h_inset_ + box_.MeasureText(0, box_.display_text().size()) - right_inset_ + shadow;
    view->SetHeight(height);
    view->SetWidth(width);
  } else if (view->GetAutoHeight()) {
    box_.mode = Mode();
    box_.SetText(text_, paint);
    box_.box = TextRect(view->GetWidth(), view->GetHeight());
    view->SetHeight(static_cast<int32_t>(box_.GetTextHeight()) + 2 * v_inset_ + 4 + shadow);
  } else if (view->GetAutoWidth()) {
    CTextBox measure;
    measure.mode = TextMode::kLinesWords;
    measure.SetText(text_, paint);
    view->SetWidth(2 * h_inset_ + measure.MeasureText(0, measure.display_text().size()) - right_inset_ + shadow);
  }
  view->Invalidate();
}

void CTextElement::Paint(SkCanvas& canvas) {
  const CView* view = GetView();
  if (view == nullptr) return;
  const int32_t w = view->GetWidth(), h = view->GetHeight();
  SkPaint paint = MakePaint(view->GetForeground());
  if (text_.empty()) {
    if (caret_shown_) {
      SkPaint::FontMetrics metrics;
      paint.getFontMetrics(&metrics);
      const float x = static_cast<float>(left_offset_ + h_inset_);
      const float y = static_cast<float>(v_inset_) - metrics.fAscent;
      canvas.drawLine(x, y, x, y - kCaretHeight, paint);
    }
    return;
  }
  // Vertical and horizontal placement of a box within the text rectangle.
  const auto place = [&](CTextBox& box, Rect rect) {
    // The text's height is measured at the width of the rectangle it goes into.
    box.box = rect;
    const float text_height = box.GetTextHeight();
    if (vertical_mode_ == 0) {
      box.valign = TextVAlign::kTop;
    } else if (vertical_mode_ == 1) {
      // Centred: the text's own height is moved down by half the room left, and drawn from that top. (Aligning it
      // to the bottom as well set every centred text on the field's lower edge.)
      box.valign = TextVAlign::kTop;
      rect.top += (rect.Height() - text_height) * 0.5f;
    } else if (vertical_mode_ == 2) {
      rect.top = rect.bottom - text_height;
    }
    const float text_width = static_cast<float>(box.MeasureText(0, box.display_text().size()));
    // The half width in whole pixels, so that centred texts stand where the art expects them.
    if (horizontal_mode_ == 1)
      rect.left = static_cast<float>(w / 2) - text_width * 0.5f;  // NOLINT(bugprone-integer-division): whole pixels
    if (horizontal_mode_ == 2) rect.left = static_cast<float>(w) - text_width;
    box.box = rect;
    box.caret_shown = caret_shown_;
    box.caret_position = caret_position_;
  };
  if (view->DrawsShadow()) {
    SkPaint shadow_paint = MakePaint(shadow_colour_);
    shadow_paint.setMaskFilter(SkBlurMaskFilter::Make(kNormal_SkBlurStyle, BlurSigma(shadow_size_ - 2)));
    CTextBox shadow;
    shadow.mode = multi_line_ ? TextMode::kLinesWords : TextMode::kOneLineWords;
    shadow.spacing_factor = spacing_factor_;
    shadow.spacing_extra = spacing_extra_;
    shadow.SetText(text_, shadow_paint);
    const auto offset = static_cast<float>(shadow_size_ - 2);
    place(shadow, TextRect(w, h).Offset(offset, offset));
    shadow.Draw(canvas);
  }
  if (glow_ && glow_radius_ > 0) {
    paint.setMaskFilter(
        SkBlurMaskFilter::Make(static_cast<SkBlurStyle>(view->GetTextBlurStyle()), BlurSigma(glow_radius_)));
  }
  box_.spacing_factor = spacing_factor_;
  box_.spacing_extra = spacing_extra_;
  box_.mode = Mode();
  box_.SetText(text_, paint);
  place(box_, TextRect(w, h));
  box_.Draw(canvas);
}

CTooltip::CTooltip(CView* parent, float vertical_scale) {
  CView* view = CreateView(parent).get();
  if (parent != nullptr) parent->NotifyChildAdded(view);
  view->SetAutoHeight(true);
  Ref<CTextElement> text = MakeRef<CTextElement>(view);
  text_ = text.get();
  text->SetTextSize(static_cast<int32_t>(vertical_scale * kTooltipTextSize));
  text->SetVerticalMode(1);
  CView* text_view = text->GetView();
  text_view->SetForeground(kTooltipTextColour);
  text_view->SetAutoHeight(true);
  text_view->SetWidth(kTooltipTextWidth);
  text_view->SetX(kTooltipPadding);
  text_view->SetY(kTooltipPadding);
  view->SetWidth(kTooltipInitialSize);
  view->SetHeight(kTooltipInitialSize);
  view->SetBgColour(kTooltipBackground);
  view->SetVisible(false);
}

void CTooltip::SetText(std::u16string_view text) {
  CTextElement* element = text_.get();
  CView* view = GetView();
  if (element == nullptr || view == nullptr) return;
  element->SetText(text);
  CView* text_view = element->GetView();
  view->SetWidth(text_view->GetWidth() + 2 * kTooltipPadding);
  view->SetHeight(text_view->GetHeight() + 2 * kTooltipPadding);
  GetRenderManager().MarkViewDirty(*text_view);
}

void CTooltip::OnXChanged() {
  if (CTextElement* element = text_.get()) element->GetView()->SetX(kTooltipPadding);
}
void CTooltip::OnYChanged() {
  if (CTextElement* element = text_.get()) element->GetView()->SetY(kTooltipPadding);
}
void CTooltip::OnWidthChanged() {
  CTextElement* element = text_.get();
  CView* view = GetView();
  if (element != nullptr && view != nullptr) element->GetView()->SetWidth(view->GetWidth() - 2 * kTooltipPadding);
}

}  // namespace kova::toolkit
