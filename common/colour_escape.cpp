#include "common/colour_escape.h"

namespace kova {
namespace {

size_t OpeningLength(std::u16string_view text, size_t at, bool written_form) {
  const std::u16string_view rest = text.substr(at);
  if (rest.starts_with(u"\x1b[")) return 2;
  if (written_form && rest.starts_with(u"\\x1b[")) return 5;
  return 0;
}

void TakeNumber(ColourEscape& escape, unsigned number) {
  if (number <= 1) {
    escape.intensity = static_cast<uint8_t>(number);
  } else if (number >= 30 && number <= 37) {
    escape.foreground = static_cast<uint8_t>(number - 30);
  } else if (number >= 40 && number <= 47) {
    escape.background = static_cast<uint8_t>(number - 40);
  }
}

}  // namespace

std::optional<ColourEscape> ReadColourEscape(std::u16string_view text, size_t at, bool written_form) {
  if (at >= text.size()) return std::nullopt;
  const size_t opening = OpeningLength(text, at, written_form);
  if (opening == 0) return std::nullopt;
  const size_t inner_start = at + opening;
  const size_t end = text.find(u'm', inner_start);
  if (end == std::u16string_view::npos || end - inner_start > kMaxColourEscapeInner) return std::nullopt;

  ColourEscape escape;
  escape.length = end + 1 - at;
  unsigned number = 0;
  bool digits = false;
  for (size_t i = inner_start; i <= end; ++i) {
    const char16_t c = text[i];
    if (c >= u'0' && c <= u'9') {
      number = number * 10 + (c - u'0');  // at most 8 digits: no overflow
      digits = true;
    } else if (c == u';' || c == u'm') {
      if (digits) TakeNumber(escape, number);
      number = 0;
      digits = false;
    }
  }
  return escape;
}

std::u16string StripColourEscapes(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (const std::optional<ColourEscape> escape = ReadColourEscape(text, i)) {
      i += escape->length;
      continue;
    }
    out.push_back(text[i++]);
  }
  return out;
}

}  // namespace kova
