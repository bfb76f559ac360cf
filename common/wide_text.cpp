#include "common/wide_text.h"

#include <optional>

namespace kova {
namespace {

std::optional<unsigned> DigitValue(char16_t c, unsigned base) {
  unsigned value;
  if (c >= u'0' && c <= u'9') {
    value = c - u'0';
  } else if (c >= u'a' && c <= u'f') {
    value = c - u'a' + 10;
  } else if (c >= u'A' && c <= u'F') {
    value = c - u'A' + 10;
  } else {
    return std::nullopt;
  }
  if (value >= base) return std::nullopt;
  return value;
}

uint64_t LeadingNumber(std::u16string_view text, unsigned base) {
  uint64_t value = 0;
  for (const char16_t c : text) {
    const auto digit = DigitValue(c, base);
    if (!digit) break;
    value = value * base + *digit;
  }
  return value;
}

void AppendHex(std::u16string& out, uint64_t value, int digits) {
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kDigits[(value >> shift) & 0xF]);
}

}  // namespace

std::u16string AsciiToWide(std::string_view text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const char c : text) wide.push_back(static_cast<uint8_t>(c));
  return wide;
}

std::string WideToAscii(std::u16string_view text) {
  std::string ascii;
  ascii.reserve(text.size());
  for (const char16_t c : text) ascii.push_back(static_cast<char>(c & 0xFF));
  return ascii;
}

int64_t StrToNumber(std::u16string_view text, NumberText kind) {
  switch (kind) {
    case NumberText::kDecimal:
      return static_cast<int64_t>(LeadingNumber(text, 10));
    case NumberText::kHexadecimal:
      return static_cast<int64_t>(LeadingNumber(text, 16));
    case NumberText::kSignedDecimal: {
      const bool negative = !text.empty() && text.front() == u'-';
      const uint64_t magnitude = LeadingNumber(negative ? text.substr(1) : text, 10);
      return static_cast<int64_t>(negative ? 0 - magnitude : magnitude);
    }
  }
  return 0;
}

std::u16string TwoDigitString(uint32_t value) {
  std::u16string text;
  for (uint32_t rest = value; rest != 0 || text.empty(); rest /= 10) text.insert(text.begin(), u'0' + rest % 10);
  if (value <= 9) text.insert(text.begin(), u'0');
  return text;
}

std::u16string BufferToConfigHex(ByteView data) {
  std::u16string text;
  if (data.size() <= 8) {
    for (size_t i = data.size(); i > 0; --i) AppendHex(text, data[i - 1], 2);
    return text;
  }
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const uint16_t c = static_cast<uint16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    AppendHex(text, c, 4);
  }
  return text;
}

void WipeString(std::u16string& text) {
  volatile char16_t* characters = text.data();
  for (size_t i = 0; i < text.size(); ++i) characters[i] = u'\0';
  text.clear();
}

void WipeString(std::string& text) {
  volatile char* characters = text.data();
  for (size_t i = 0; i < text.size(); ++i) characters[i] = '\0';
  text.clear();
}

Bytes WideTextBytes(std::u16string_view text, size_t width) {
  Bytes bytes(width, 0);
  for (size_t i = 0; i < text.size() && 2 * i + 1 < width; ++i) {
    bytes[2 * i] = static_cast<uint8_t>(text[i]);
    bytes[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return bytes;
}

std::u16string WideTextOfBytes(ByteView bytes) {
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto c = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

}  // namespace kova
