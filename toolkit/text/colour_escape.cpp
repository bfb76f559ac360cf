/*
 * Removes colour escapes from a text and records the colours they select. StripColourEscapes
 * copies the text unit by unit, and hands each escape it meets to EscapeColour, which maps the
 * middle number to a table row.
 */
#include "toolkit/text/colour_escape.h"

#include <array>

namespace kova::toolkit {
namespace {

// By the middle number, from 30 on; any other number takes the first row.
constexpr uint8_t kFirstCode = 30;
// Alpha is in the top byte, the form that SkPaint::setColor takes.
constexpr std::array<uint32_t, 16> kColours = {
    0xff000000, 0xffff0037, 0xff178918, 0xfffff100, 0xff5bebe5, 0xfff421cc, 0xff08e0e0, 0xff9e9e9e,
    0xff101010, 0xff1010ff, 0xff10ff10, 0xff10ffff, 0xffff1010, 0xffff10f0, 0xffffff10, 0xffffffff,
};

}  // namespace

std::optional<uint32_t> EscapeColour(std::u16string_view sequence) {
  const size_t first = sequence.find(u';');
  if (first == std::u16string_view::npos) return std::nullopt;
  const size_t second = sequence.find(u';', first + 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  // Read as a byte, as the texts of the setup data were written for.
  uint8_t number = 0;
  // Characters other than digits are passed over, and the number wraps at 256: "287" becomes 31
  // and picks row 1.
  for (const char16_t c : sequence.substr(first + 1, second - first - 1)) {
    if (c >= u'0' && c <= u'9') number = static_cast<uint8_t>(number * 10 + (c - u'0'));
  }
  const size_t row = number >= kFirstCode && static_cast<size_t>(number - kFirstCode) < kColours.size()
                         ? static_cast<size_t>(number - kFirstCode)
                         : 0;
  return kColours[row];
}

std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const std::optional<ColourEscape> escape = ReadColourEscape(text, i)) {
      const std::optional<uint32_t> colour = EscapeColour(text.substr(i, escape->length));
      // The index is the output's length so far, so it names the first character after the escape.
      if (colour && changes != nullptr) changes->push_back({out.size(), *colour});
      // The length must be above 0, or the loop would not advance.
      i += escape->length;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace kova::toolkit
