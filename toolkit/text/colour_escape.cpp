#include "toolkit/text/colour_escape.h"

#include <array>

namespace kova::toolkit {
namespace {

constexpr std::array<uint32_t, 16> kColours = {
    0xff000000, 0xffff0037, 0xff178918, 0xfffff100, 0xff5bebe5, 0xfff421cc, 0xff08e0e0, 0xff9e9e9e,
    0xff101010, 0xff1010ff, 0xff10ff10, 0xff10ffff, 0xffff1010, 0xffff10f0, 0xffffff10, 0xffffffff,
};
constexpr size_t kMaxInner = 8;

size_t OpeningLength(std::u16string_view text, size_t at) {
  if (text.substr(at).starts_with(u"\x1b[")) return 2;
  if (text.substr(at).starts_with(u"\\x1b[")) return 5;
  return 0;
}

}  // namespace

std::optional<ColourEscape> ReadColourEscape(std::u16string_view text, size_t at) {
  const size_t opening = OpeningLength(text, at);
  if (opening == 0) return std::nullopt;
  const size_t inner_start = at + opening;
  const size_t end = text.find(u'm', inner_start);
  if (end == std::u16string_view::npos || end - inner_start > kMaxInner) return std::nullopt;
  const std::u16string_view inner = text.substr(inner_start, end - inner_start);
  const size_t first = inner.find(u';');
  const size_t second = first == std::u16string_view::npos ? first : inner.find(u';', first + 1);
  ColourEscape escape{end + 1 - at, std::nullopt};
  if (second == std::u16string_view::npos) return escape;
  uint8_t middle = 0;  // parsed into 8 bits, wrapping
  for (size_t i = first + 1; i < second; ++i) {
    if (inner[i] >= u'0' && inner[i] <= u'9') middle = static_cast<uint8_t>(middle * 10 + (inner[i] - u'0'));
  }
  escape.colour = middle >= 30 && middle <= 45 ? kColours[middle - 30] : kColours[0];
  return escape;
}

std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const std::optional<ColourEscape> escape = ReadColourEscape(text, i)) {
      if (escape->colour && changes != nullptr) changes->push_back({out.size(), *escape->colour});
      i += escape->length;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace kova::toolkit
