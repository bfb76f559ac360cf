#pragma once
// The colours that colour escapes (common/colour_escape.h) give the toolkit's texts: the foreground code picks a
// colour of a fixed table, the intensity its brighter half.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/colour_escape.h"

namespace kova::toolkit {

struct ColourChange {
  size_t index;  // in the text without escapes
  uint32_t colour;
};

// The colour that an escape selects; none when it names no foreground.
std::optional<uint32_t> EscapeColour(const ColourEscape& escape);

// The text without its escapes, and where in it the colour changes.
std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes);

}  // namespace kova::toolkit
