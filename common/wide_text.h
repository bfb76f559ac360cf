#pragma once
// Conversions between the firmware's texts: ASCII and UTF-16, numbers in text, and the hexadecimal form that
// configuration strings carry values in.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/bytes.h"

namespace kova {

// Each byte widened to one UTF-16 code unit.
std::u16string AsciiToWide(std::string_view text);

// The low byte of each code unit.
std::string WideToAscii(std::u16string_view text);

enum class NumberText : uint8_t {
  kDecimal,        // leading decimal digits
  kHexadecimal,    // leading hexadecimal digits, either case
  kSignedDecimal,  // decimal digits after an optional "-"
};

// The number that the text starts with; 0 when it starts with no digit. Values wrap at 64 bits.
int64_t StrToNumber(std::u16string_view text, NumberText kind);

// A value of two digits or more: "07", "42", "123".
std::u16string TwoDigitString(uint32_t value);

// A value as configuration strings carry it, in upper-case hexadecimal. Up to 8 bytes are one little-endian number,
// written most significant byte first ("3412" is 1234); longer data is a UTF-16 text, four digits per character, up
// to its terminator or the end of the data.
std::u16string BufferToConfigHex(ByteView data);

// A text as a string question stores it: UTF-16 little-endian code units, cut or zero-filled to `width` bytes.
Bytes WideTextBytes(std::u16string_view text, size_t width);
// The text that such bytes hold, up to its terminator or the last whole code unit.
std::u16string WideTextOfBytes(ByteView bytes);

// Overwrites the characters of a secret before the string is released.
void WipeString(std::u16string& text);
void WipeString(std::string& text);

}  // namespace kova
