/*
 * Breaks a text into lines, measures it and draws it with an optional caret. SetText must come
 * first: it strips the escapes into display_ and changes_, and later offsets count UTF-16 units of
 * display_. Draw and GetTextHeight share the two break methods, which take widths from Advance,
 * one code point at a time with the typeface that has its glyph. Draw also rebuilds lines_, which
 * DrawCaret reads.
 */
#include "toolkit/text/text_box.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "SkCanvas.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

constexpr char16_t kLineFeed = 0x000A;
// Tab, line feed and carriage return count as white space here; the null character does not.
bool IsWhiteSpace(char16_t c) { return c >= 1 && c <= 32; }
constexpr float kCaretHeight = 16;

// Chinese and Japanese put no spaces between words: a line may break beside any of their characters (punctuation,
// kana, ideographs, full-width forms), but not before the marks that close a phrase nor after those that open one.
// Korean puts spaces between words and breaks at them.
bool IsCjk(char16_t c) {
  return (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}
bool ClosesPhrase(char16_t c) {
  static constexpr std::u16string_view kClosing =
      u"\u3001\u3002\uFF0C\uFF0E\uFF01\uFF1F\uFF1A\uFF1B\uFF09\u300D\u300F\u3011\u3015\u3009\u300B\u30FC"
      u"\u3041\u3043\u3045\u3047\u3049\u3063\u3083\u3085\u3087\u30A1\u30A3\u30A5\u30A7\u30A9\u30C3\u30E3"
      u"\u30E5\u30E7.,:;!?)";
  return kClosing.find(c) != std::u16string_view::npos;
}
bool OpensPhrase(char16_t c) {
  static constexpr std::u16string_view kOpening = u"\uFF08\u300C\u300E\u3010\u3014\u3008\u300A(";
  return kOpening.find(c) != std::u16string_view::npos;
}
bool BreaksBetween(char16_t before, char16_t after) {
  // One CJK neighbour is enough, so a line may break between a Latin letter and an ideograph. An
  // ideograph followed by U+3002 stays with it, while a break after that mark is allowed.
  return (IsCjk(before) || IsCjk(after)) && !ClosesPhrase(after) && !OpensPhrase(before);
}

// Draws or measures one code point with the typeface that has its glyph.
SkPaint PaintFor(const SkPaint& base, char32_t code_point) {
  SkPaint paint(base);
  paint.setTextEncoding(SkPaint::kUTF32_TextEncoding);
  // getTypeface lends a plain pointer, so sk_ref_sp takes a reference of its own for the lookup.
  paint.setTypeface(GetFontTable().ForCodePoint(sk_ref_sp(base.getTypeface()), code_point));
  return paint;
}

}  // namespace

// Needs at < text.size(). The pair D83D DE00 gives 61 * 1024 + 512 + 0x10000 = 0x1F600 and two
// units; a surrogate without its partner comes back as it is, with one unit.
char32_t CodePointAt(std::u16string_view text, size_t at, size_t* units) {
  const char16_t c = text[at];
  if (c >= 0xD800 && c <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 && text[at + 1] <= 0xDFFF) {
    *units = 2;
    return static_cast<char32_t>((c - 0xD800) * 1024 + (text[at + 1] - 0xDC00) + 0x10000);
  }
  *units = 1;
  return c;
}

void CTextBox::SetText(std::u16string_view source, const SkPaint& paint) {
  changes_.clear();
  display_ = StripColourEscapes(source, &changes_);
  paint_ = paint;
}

int64_t CTextBox::Advance(size_t at, size_t* units) const {
  const char32_t cp = CodePointAt(display_, at, units);
  const SkPaint paint = PaintFor(paint_, cp);
  // Widths are 16.16 fixed point, so sums keep the fractions of a pixel.
  return static_cast<int64_t>(paint.measureText(&cp, sizeof(cp)) * 65536.0f);
}

int32_t CTextBox::MeasureText(size_t start, size_t end) const {
  end = std::min(end, display_.size());
  int64_t width = 0;
  for (size_t i = start, units = 1; i < end; i += units) width += Advance(i, &units);
  // The fraction is cut once, after summing: three advances of 5.5 give 16, not 15.
  return static_cast<int32_t>(width / 65536);
}

size_t CTextBox::BreakAnyChar(size_t start, size_t end, float width) const {
  end = std::min(end, display_.size());
  const auto limit = static_cast<int64_t>(width * 65536.0f);
  int64_t running = 0;
  size_t i = start;
  for (size_t units = 1; i < end;) {
    running += Advance(i, &units);
    i += units;
    // The code point that reaches the limit is counted in: with advances of 8 and a width of 20,
    // the sums 8, 16, 24 take three.
    if (running >= limit) break;
  }
  return i - start;
}

size_t CTextBox::BreakWord(size_t start, size_t end, float width) const {
  end = std::min(end, display_.size());
  const size_t feed = display_.find(kLineFeed, start);
  // The units before the first line feed, or the whole range without one.
  const size_t n = (feed == std::u16string::npos || feed >= end ? end : feed) - start;
  const auto limit = static_cast<int64_t>(width * 65536.0f);
  int64_t running = 0;
  size_t word_start = start;
  bool after_space = true;
  size_t taken = end - start;
  for (size_t i = start, units = 1; i < end; i += units) {
    const char16_t c = display_[i];
    const bool space = IsWhiteSpace(c);
    // Remembers the latest place where a new line could begin: the start of a word, or a permitted
    // break beside a CJK character.
    if (!space && (after_space || (i > start && BreaksBetween(display_[i - 1], c)))) word_start = i;
    after_space = space;
    running += Advance(i, &units);
    if (running <= limit) continue;
    if (space) {
      // White space that crosses the limit stays on this line as a whole run, so the next line
      // begins with a word.
      size_t j = i;
      while (j < end && IsWhiteSpace(display_[j])) ++j;
      taken = j - start;
    } else if (word_start > start) {
      // The word that does not fit moves down whole. With advances of 10 and a width of 35, "ab
      // cd" overflows at "c", and "ab " is taken.
      taken = word_start - start;
    } else if (i == start) {
      // Even a code point wider than the line is taken, with both units of a surrogate pair.
      taken = units;
    } else {
      taken = i - start;
    }
    break;
  }
  // A line ends just behind its line feed, however much more would fit; the + 1 counts the feed
  // itself.
  return std::min(n + 1, taken);
}

size_t CTextBox::Break(size_t start, size_t end, float width) const {
  const bool any_char = mode == TextMode::kOneLineChars || mode == TextMode::kLinesChars;
  // At least one unit is taken, so that Draw's loop advances.
  return std::max<size_t>(any_char ? BreakAnyChar(start, end, width) : BreakWord(start, end, width), 1);
}

float CTextBox::GetTextHeight() const {
  const float width = box.Width();
  // Written as a negation so that a NaN width is refused too.
  if (!(width > 0)) return 0;
  size_t lines = 0;
  for (size_t i = 0; i < display_.size(); ++lines) {
    const size_t n =
        mode == TextMode::kLinesChars ? BreakAnyChar(i, display_.size(), width) : BreakWord(i, display_.size(), width);
    i += std::max<size_t>(n, 1);
  }
  return static_cast<float>(lines) * LineHeight();
}

void CTextBox::Draw(SkCanvas& canvas) {
  lines_.clear();
  const float width = box.Width();
  const size_t length = display_.size();
  if (!(width > 0) || length == 0) return;
  const float x0 = box.left;
  const float t = LineHeight();
  const float height = box.Height();
  const float text_height = mode == TextMode::kLinesWords && valign != TextVAlign::kTop ? GetTextHeight() : t;
  SkPaint::FontMetrics metrics;
  paint_.getFontMetrics(&metrics);
  // y is a baseline. Skia's ascent is negative, so subtracting it moves down from the top of the
  // box.
  float y = box.top - metrics.fAscent;
  if (valign == TextVAlign::kCentre) y += (height - text_height) * 0.5f;
  if (valign == TextVAlign::kBottom) y += height - text_height;

  SkPaint paint = paint_;
  size_t next_change = 0;
  bool caret_drawn = false;
  const bool one_line = mode == TextMode::kOneLineWords || mode == TextMode::kOneLineChars;
  for (size_t i = 0; i < length;) {
    const size_t n = std::min(Break(i, length, width), length - i);
    const size_t count = i + n;
    const char16_t last = display_[count - 1];
    // The line feed or the space at a wrap is left out of the recorded range, but a space that
    // ends the text stays in. "ab " followed by "cd" is recorded as 0 to 2.
    const bool drop_last = last == kLineFeed || (last == u' ' && count < length);
    lines_.push_back({i, count - (drop_last ? 1 : 0), std::trunc(y)});

    // A line wholly above the canvas is laid out but not drawn.
    const bool visible = y + metrics.fDescent + metrics.fLeading > 0;
    float x = x0;
    bool before_feed = true;
    for (size_t j = i, units = 1; j < count; j += units) {
      // The paint and next_change live outside the line loop, so a colour lasts across lines until
      // the next change. Of several changes at one index, the last one wins.
      while (next_change < changes_.size() && changes_[next_change].index <= j) {
        paint.setColor(changes_[next_change++].colour);
      }
      char32_t cp = CodePointAt(display_, j, &units);
      // Control characters are drawn as spaces: the line feed itself, and tabs and carriage
      // returns before it.
      if (before_feed && (cp == 9 || cp == 13)) cp = u' ';
      if (cp == kLineFeed) {
        before_feed = false;
        cp = u' ';
      }
      const SkPaint glyph_paint = PaintFor(paint, cp);
      if (visible) canvas.drawText(&cp, sizeof(cp), x, y, glyph_paint);
      // Each step is cut to whole pixels, unlike the sums that chose the break.
      x += static_cast<float>(MeasureText(j, j + units));
    }
    // The first line that reaches the caret draws it. Its entry must already be in lines_, because
    // DrawCaret looks for the dropped last character there.
    if (caret_shown && !caret_drawn && count >= caret_position) {
      DrawCaret(canvas, i, caret_position >= i ? caret_position - i : 0, x0, y, t);
      caret_drawn = true;
    }
    i = count;
    if (one_line || i >= length) break;
    y += t;
    if (y + metrics.fAscent >= height) break;
  }
  // A text that ends in a line feed gets an empty line of its own in lines_, one line height
  // below.
  if (display_.back() == kLineFeed && !lines_.empty()) {
    lines_.push_back({length, length, lines_.back().baseline + t});
  }
}

void CTextBox::DrawCaret(SkCanvas& canvas, size_t line_start, size_t offset, float x0, float y, float t) {
  float x = x0 + static_cast<float>(MeasureText(line_start, line_start + offset));
  if (caret_position > 0 && caret_position <= display_.size()) {
    const char16_t before = display_[caret_position - 1];
    // A caret just behind a dropped line feed or space belongs to the start of the next line. With
    // "ab " recorded as 0 to 2, caret position 3 matches 2 + 1 and moves to x0, one line down.
    const bool at_line_end =
        std::any_of(lines_.begin(), lines_.end(), [&](const Line& l) { return l.end + 1 == caret_position; });
    if (at_line_end && (before == kLineFeed || before == u' ')) {
      x = x0;
      y += t;
    }
  }
  // Uses the base paint, so colour escapes do not tint the caret.
  canvas.drawLine(x, y, x, y - kCaretHeight, paint_);
}

}  // namespace kova::toolkit
