#pragma once
// Colour escapes inside texts: ESC "[" or the five characters \x1b[ , three decimal numbers separated by ";" and an
// "m" (at most 8 characters between the opening and the "m"). The middle number picks a colour of a fixed table.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kova::toolkit {

struct ColourEscape {
  size_t length;                   // characters of the whole sequence
  std::optional<uint32_t> colour;  // none when it has fewer than two ";"
};

// The escape that starts at `at`, if one does.
std::optional<ColourEscape> ReadColourEscape(std::u16string_view text, size_t at);

struct ColourChange {
  size_t index;  // in the text without escapes
  uint32_t colour;
};

// The text without its escapes, and where in it the colour changes.
std::u16string StripColourEscapes(std::u16string_view text, std::vector<ColourChange>* changes = nullptr);

}  // namespace kova::toolkit
