#pragma once
// The colours that colour escapes (common/colour_escape.h) give the toolkit's texts: an escape of three numbers
// picks a colour of a fixed table by its middle number (30 to 45); one of fewer numbers changes nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/colour_escape.h"

namespace kova::toolkit {

struct ColourChange {
  size_t index;  // in the text without escapes
  uint32_t colour;
};

// The colour that a whole escape sequence (its opening to its "m") selects; none when it holds fewer than two ";".
std::optional<uint32_t> EscapeColour(std::u16string_view sequence);

// The text without its escapes, and where in it the colour changes.
std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes);

}  // namespace kova::toolkit
