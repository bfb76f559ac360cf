#include "toolkit/controls/value_text.h"

#include <cstdio>

namespace kova::toolkit {

bool IsNumericKind(WidgetValueKind kind) { return NumericWidth(kind) != 0; }

bool IsSignedKind(WidgetValueKind kind) { return kind >= WidgetValueKind::kI8 && kind <= WidgetValueKind::kI64; }

size_t NumericWidth(WidgetValueKind kind) {
  switch (kind) {
    case WidgetValueKind::kU8:
    case WidgetValueKind::kI8:
      return 1;
    case WidgetValueKind::kU16:
    case WidgetValueKind::kI16:
      return 2;
    case WidgetValueKind::kU32:
    case WidgetValueKind::kI32:
      return 4;
    case WidgetValueKind::kU64:
    case WidgetValueKind::kI64:
      return 8;
    default:
      return 0;
  }
}

std::optional<uint64_t> ReadValueByKind(ByteView value, WidgetValueKind kind) {
  const size_t width = NumericWidth(kind);
  if (width == 0 || value.size() < width) return std::nullopt;
  uint64_t n = 0;
  for (size_t i = 0; i < width; ++i) n |= static_cast<uint64_t>(value[i]) << (8 * i);
  if (IsSignedKind(kind) && width < 8 && (n >> (8 * width - 1)) != 0) n |= ~uint64_t{0} << (8 * width);
  return n;
}

std::u16string ReadValueText(ByteView value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(value[i] | value[i + 1] << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return text;
}

Bytes TextValue(std::u16string_view text) {
  Bytes bytes;
  for (const char16_t c : text) AppendBytes(bytes, c);
  AppendBytes(bytes, char16_t{0});
  return bytes;
}

namespace {

std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text != 0; ++text) wide.push_back(static_cast<unsigned char>(*text));
  return wide;
}

// A field's text is as long as its pattern at most (out-of-range fields are cut, as a fixed buffer cuts them).
std::u16string Limited(const char* text, size_t buffer_size) { return Widen(text).substr(0, buffer_size - 1); }

std::optional<TimeValue> ReadTime(ByteView value) {
  if (value.size() < sizeof(TimeValue)) return std::nullopt;
  return LoadUnaligned<TimeValue>(value.data());
}

std::u16string UnsignedDecimal(uint64_t value) {
  char buffer[21];
  std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(value));
  return Widen(buffer);
}

Bytes NumberBytes(uint64_t value) {
  Bytes bytes;
  AppendBytes(bytes, value);
  return bytes;
}

// Leading white space, an optional sign, then digits up to the first other character. None on overflow.
std::optional<uint64_t> ParseDecimal(std::u16string_view text, bool is_signed) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  const uint64_t limit = is_signed ? (negative ? uint64_t{1} << 63 : (uint64_t{1} << 63) - 1) : ~uint64_t{0};
  uint64_t n = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    const uint64_t digit = static_cast<uint64_t>(text[i] - u'0');
    if (n > (limit - digit) / 10) return std::nullopt;
    n = n * 10 + digit;
  }
  if (!negative) return n;
  if (!is_signed) return n == 0 ? std::optional<uint64_t>(0) : std::nullopt;
  return ~n + 1;
}

}  // namespace

std::u16string Int64ToDecimalText(int64_t value) {
  // The magnitude is taken unsigned, so the most negative value has its own digits.
  uint64_t magnitude = value < 0 ? ~static_cast<uint64_t>(value) + 1 : static_cast<uint64_t>(value);
  std::u16string text;
  do {
    text.push_back(static_cast<char16_t>(u'0' + magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text.push_back(u'-');
  return {text.rbegin(), text.rend()};
}

std::optional<std::u16string> FormatTimeText(ByteView value, WidgetValueKind kind, bool without_seconds) {
  if (kind != WidgetValueKind::kTime && kind != WidgetValueKind::kShortTime) return std::nullopt;
  const auto time = ReadTime(value);
  if (!time) return std::nullopt;
  char buffer[32];
  if (without_seconds) {
    std::snprintf(buffer, sizeof buffer, "%02d:%02d", time->hour, time->minute);
    return Limited(buffer, sizeof "HH:MM");
  }
  std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", time->hour, time->minute, time->second);
  return Limited(buffer, sizeof "HH:MM:SS");
}

std::optional<std::u16string> WidgetValueToText(ByteView value, WidgetValueKind kind, NumberDisplay display) {
  if (IsNumericKind(kind)) {
    const auto n = ReadValueByKind(value, kind);
    if (!n) return std::nullopt;
    switch (display) {
      case NumberDisplay::kHex: {
        char buffer[17];
        std::snprintf(buffer, sizeof buffer, "%llX", static_cast<unsigned long long>(*n));
        return Widen(buffer);
      }
      case NumberDisplay::kSignedDecimal:
        // Unsigned kinds were zero-extended, so they stay positive unless they fill all 64 bits.
        return Int64ToDecimalText(static_cast<int64_t>(*n));
      case NumberDisplay::kUnsignedDecimal:
        return UnsignedDecimal(*n);
    }
    return std::u16string();
  }
  switch (kind) {
    case WidgetValueKind::kText:
    case WidgetValueKind::kOptionText:
    case WidgetValueKind::kPassword:
    case WidgetValueKind::kPlainText:
      return ReadValueText(value);
    case WidgetValueKind::kBoolean:
      if (value.empty()) return std::nullopt;
      return std::u16string(value[0] != 0 ? u"1" : u"0");
    case WidgetValueKind::kDate: {
      const auto time = ReadTime(value);
      if (!time) return std::nullopt;
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%02d/%02d/%04d", time->month, time->day, time->year);
      return Limited(buffer, sizeof "MM/DD/YYYY");
    }
    case WidgetValueKind::kTime:
      return FormatTimeText(value, kind, false);
    case WidgetValueKind::kShortTime:
      return FormatTimeText(value, kind, true);
    default:
      return std::nullopt;
  }
}

std::optional<uint64_t> ParseHexText(std::u16string_view text) {
  if (text.size() > 16) return std::nullopt;
  uint64_t n = 0;
  for (const char16_t c : text) {
    uint64_t digit;
    if (c >= u'0' && c <= u'9') {
      digit = static_cast<uint64_t>(c - u'0');
    } else if (c >= u'A' && c <= u'F') {
      digit = static_cast<uint64_t>(c - u'A') + 10;
    } else if (c >= u'a' && c <= u'f') {
      digit = static_cast<uint64_t>(c - u'a') + 10;
    } else {
      return std::nullopt;
    }
    n = n << 4 | digit;
  }
  return n;
}

TextToValue WidgetTextToValue(std::u16string_view text, WidgetValueKind kind, NumberDisplay display) {
  using Outcome = TextToValue::Outcome;
  if (IsNumericKind(kind)) {
    if (display == NumberDisplay::kHex) {
      const auto n = ParseHexText(text);
      if (!n) return {};
      return {Outcome::kValue, NumberBytes(*n)};
    }
    const auto n = ParseDecimal(text, display == NumberDisplay::kSignedDecimal);
    if (!n) return {};
    return {Outcome::kValue, NumberBytes(*n)};
  }
  switch (kind) {
    case WidgetValueKind::kText:
    case WidgetValueKind::kOptionText:
    case WidgetValueKind::kPassword:
      return {Outcome::kValue, TextValue(text)};
    case WidgetValueKind::kBoolean:
    case WidgetValueKind::kDate:
    case WidgetValueKind::kTime:
      return {Outcome::kUnchanged, {}};
    default:
      return {};
  }
}

uint16_t CountValueDigits(ByteView value, NumberDisplay display, WidgetValueKind kind) {
  const auto n = ReadValueByKind(value, kind);
  if (!n || *n == 0) return 0;
  switch (display) {
    case NumberDisplay::kSignedDecimal:
      return static_cast<uint16_t>(Int64ToDecimalText(static_cast<int64_t>(*n)).size());
    case NumberDisplay::kUnsignedDecimal:
      return static_cast<uint16_t>(UnsignedDecimal(*n).size());
    case NumberDisplay::kHex: {
      uint16_t digits = 0;
      for (uint64_t v = *n; v != 0; v >>= 4) ++digits;
      return digits;
    }
  }
  return 0;
}

}  // namespace kova::toolkit
