#pragma once
// The element that draws every text of the graphical setup: labels, button texts, list items, values and edit
// fields embed one. It keeps its own copy of the text, sizes its view to the text when the view asks for it, and
// paints through a text box in the repaint pass.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "SkPaint.h"
#include "platform/efi/base.h"
#include "toolkit/core/element.h"
#include "toolkit/text/text_box.h"

namespace kova::toolkit {

class CTextElement : public CElement {
 public:
  static constexpr int32_t kDefaultTextSize = 18;

  explicit CTextElement(CView* parent);

  // Label_SetText: stores a copy, resizes the view by its automatic sizing flags and repaints it.
  void SetText(std::u16string_view text);
  const std::u16string& text() const { return text_; }
  // Label_Paint.
  void Paint(SkCanvas& canvas) override;

  void SetTextSize(int32_t size) { text_size_ = size; }
  int32_t text_size() const { return text_size_; }
  void SetRightInset(int32_t inset) { right_inset_ = inset; }
  // 0 top, 1 centred, 2 bottom.
  void SetVerticalMode(int32_t mode) { vertical_mode_ = mode; }
  // 0 left, 1 centred, 2 right.
  void SetHorizontalMode(int32_t mode) { horizontal_mode_ = mode; }
  void SetWordWrap(bool on) { word_wrap_ = on; }
  void SetFontId(std::optional<efi::Guid> id) { font_id_ = id; }
  const CTextBox& text_box() const { return box_; }

 private:
  SkPaint MakePaint(uint32_t colour) const;
  Rect TextRect(int32_t width, int32_t height) const;
  TextMode Mode() const;

  int32_t text_size_ = kDefaultTextSize;
  int32_t h_inset_ = 0, v_inset_ = 0;
  bool glow_ = false;
  int32_t glow_radius_ = 0;
  int32_t vertical_mode_ = 1;
  int32_t horizontal_mode_ = 0;
  std::u16string text_;
  bool multi_line_ = true;
  bool word_wrap_ = true;
  float spacing_factor_ = 1.0f;
  float spacing_extra_ = 4.0f;
  int32_t shadow_size_ = 4;
  int32_t right_inset_ = 0;
  int32_t left_offset_ = 0;
  uint32_t shadow_colour_ = 0xff000000;
  std::optional<efi::Guid> font_id_;
  bool caret_shown_ = false;
  uint16_t caret_position_ = 0;
  CTextBox box_;
};

// The tooltip: a white box holding one text element, positioned, filled and shown by the setup.
class CTooltip : public CElement {
 public:
  explicit CTooltip(CView* parent, float vertical_scale = 1.0f);
  void SetText(std::u16string_view text);
  CTextElement* text() const { return text_.get(); }

  void OnXChanged() override;
  void OnYChanged() override;
  void OnWidthChanged() override;

 private:
  WeakRef<CTextElement> text_;
};

}  // namespace kova::toolkit
