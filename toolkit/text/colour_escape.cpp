#include "toolkit/text/colour_escape.h"

#include <array>

namespace kova::toolkit {
namespace {

// Foreground codes 30-37, then the same with intensity 1.
constexpr std::array<uint32_t, 16> kColours = {
    0xff000000, 0xffff0037, 0xff178918, 0xfffff100, 0xff5bebe5, 0xfff421cc, 0xff08e0e0, 0xff9e9e9e,
    0xff101010, 0xff1010ff, 0xff10ff10, 0xff10ffff, 0xffff1010, 0xffff10f0, 0xffffff10, 0xffffffff,
};

}  // namespace

std::optional<uint32_t> EscapeColour(const ColourEscape& escape) {
  if (!escape.foreground) return std::nullopt;
  return kColours[*escape.foreground + (escape.intensity.value_or(0) == 1 ? 8 : 0)];
}

std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const std::optional<ColourEscape> escape = ReadColourEscape(text, i)) {
      const std::optional<uint32_t> colour = EscapeColour(*escape);
      if (colour && changes != nullptr) changes->push_back({out.size(), *colour});
      i += escape->length;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace kova::toolkit
