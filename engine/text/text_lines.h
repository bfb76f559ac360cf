#pragma once
// Texts broken into the lines of a width, as the text objects draw them.

#include <string>
#include <string_view>
#include <vector>

namespace kova::engine {

// The lines of the text at `width` cells (ends of line honoured, colour escapes carried to the next line).
std::vector<std::u16string> WrapLines(std::u16string_view text, int width);

// The lines of the text at its ends of line (CR, LF, CR LF) only.
std::vector<std::u16string_view> SplitAtLineEnds(std::u16string_view text);

// The widest of the lines, in cells.
int WidestLine(std::u16string_view text);

// A text cut to `cells`, with "..." in place of its end when it is wider: `keep` cells of it and the dots.
std::u16string CutWithEllipsis(std::u16string_view text, int cells, int keep);

}  // namespace kova::engine
