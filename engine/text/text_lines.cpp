#include "engine/text/text_lines.h"

#include <algorithm>

#include "engine/text/text_screen.h"

namespace kova::engine {

std::vector<std::u16string> WrapLines(std::u16string_view text, int width) {
  std::vector<std::u16string> lines;
  if (text.empty()) return lines;
  uint16_t count = 0;
  const std::u16string split = SplitToLines(text, std::max(width, 1), &count);
  std::u16string_view rest = split;
  while (true) {
    const size_t end = rest.find(u'\n');
    lines.emplace_back(rest.substr(0, end));
    if (end == std::u16string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  return lines;
}

std::vector<std::u16string_view> SplitAtLineEnds(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  size_t start = 0;
  while (true) {
    size_t end = start;
    while (end < text.size() && text[end] != u'\r' && text[end] != u'\n') ++end;
    lines.push_back(text.substr(start, end - start));
    if (end >= text.size()) break;
    start = end + (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n' ? 2 : 1);
    if (start >= text.size()) break;
  }
  return lines;
}

int WidestLine(std::u16string_view text) {
  int widest = 0;
  for (const std::u16string_view line : SplitAtLineEnds(text)) widest = std::max(widest, DisplayWidth(line));
  return widest;
}

std::u16string CutWithEllipsis(std::u16string_view text, int cells, int keep) {
  if (DisplayWidth(text) <= cells) return std::u16string(text);
  std::u16string cut(text.substr(0, FitStringToWidth(text, std::max(keep, 0))));
  return cut + u"...";
}

}  // namespace kova::engine
