#pragma once
// Colour escapes inside texts: ESC "[" (or its written form, the five characters \x1b[ ) followed by up to three
// decimal numbers separated by ";" and a closing "m", with at most 8 characters between the opening and the "m".
// The numbers are told apart by their value: 0 and 1 are the intensity, 30-37 a foreground and 40-47 a background
// colour; any other number changes nothing. The text screen, the engine's popups and the toolkit's text boxes all
// read them here, so that a text is drawn and measured alike everywhere.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kova {

struct ColourEscape {
  size_t length = 0;                  // characters of the whole sequence, the "m" included
  std::optional<uint8_t> intensity;   // 0 or 1
  std::optional<uint8_t> foreground;  // the colour 0-7 of the codes 30-37
  std::optional<uint8_t> background;  // the colour 0-7 of the codes 40-47
};

inline constexpr size_t kMaxColourEscapeInner = 8;
// The longest sequence: ESC "[", the inner characters and the "m".
inline constexpr size_t kMaxColourEscapeLength = 2 + kMaxColourEscapeInner + 1;

// The escape that starts at `at`, if one does. With `written_form` false only a real ESC opens one.
std::optional<ColourEscape> ReadColourEscape(std::u16string_view text, size_t at, bool written_form = true);

// The text without its escapes.
std::u16string StripColourEscapes(std::u16string_view text);

}  // namespace kova
