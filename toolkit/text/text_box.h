#pragma once
// The toolkit's line breaking and drawing of UTF-16 text: lines broken at words or at any character within a width,
// measured with the glyph advances of the drawing library, colour escapes honoured, and an edit caret.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "SkPaint.h"
#include "toolkit/core/geometry.h"
#include "toolkit/text/colour_escape.h"

class SkCanvas;

namespace kova::toolkit {

enum class TextMode : uint8_t { kOneLineWords = 0, kLinesWords = 1, kOneLineChars = 2, kLinesChars = 3 };
enum class TextVAlign : uint8_t { kTop = 0, kCentre = 1, kBottom = 2 };

class CTextBox {
 public:
  struct Line {
    size_t start;    // first character
    size_t end;      // after the last visible character
    float baseline;  // y, whole pixels
  };

  // Takes the text (escapes removed for display) and the paint that measures and draws it.
  void SetText(std::u16string_view source, const SkPaint& paint);
  const std::u16string& display_text() const { return display_; }

  // Width of characters [start, end) of the display text, in whole pixels.
  int32_t MeasureText(size_t start, size_t end) const;
  // Characters of the next line from `start`: at any character (the one that crosses the width included), or at
  // words (a line feed always ends a line and belongs to it).
  size_t BreakAnyChar(size_t start, size_t end, float width) const;
  size_t BreakWord(size_t start, size_t end, float width) const;
  // All lines at the box's width, whatever the mode shows.
  float GetTextHeight() const;
  float LineHeight() const { return paint_.getTextSize() * spacing_factor + spacing_extra; }

  void Draw(SkCanvas& canvas);
  const std::vector<Line>& lines() const { return lines_; }

  Rect box;
  float spacing_factor = 1.0f;
  float spacing_extra = 4.0f;
  TextMode mode = TextMode::kLinesWords;
  TextVAlign valign = TextVAlign::kTop;
  bool caret_shown = false;
  uint16_t caret_position = 0;

 private:
  // 16.16 fixed-point advance of the code point at `at`, and the characters it takes.
  int64_t Advance(size_t at, size_t* units) const;
  size_t Break(size_t start, size_t end, float width) const;
  void DrawCaret(SkCanvas& canvas, size_t line_start, size_t offset, float x0, float y, float t);

  std::u16string display_;
  std::vector<ColourChange> changes_;
  SkPaint paint_;
  std::vector<Line> lines_;
};

// The code point at `at` (a lone surrogate is one glyph) and how many characters it takes.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t* units);

}  // namespace kova::toolkit
