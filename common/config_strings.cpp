#include "common/config_strings.h"

#include "common/config_blocks.h"

#include <cstring>

namespace kova {
namespace {

constexpr std::u16string_view kGuidKey = u"GUID=";
constexpr std::u16string_view kNameKey = u"NAME=";
constexpr size_t kGuidDigits = 32;
constexpr size_t kMaxNameCharacters = 79;
constexpr size_t kWideNumberLimit = 8;

char16_t Digit(unsigned value, bool upper) {
  return static_cast<char16_t>(value < 10 ? u'0' + value : (upper ? u'A' : u'a') + value - 10);
}

void AppendHex(std::u16string& text, uint64_t value, int digits, bool upper) {
  for (int i = digits - 1; i >= 0; --i) text.push_back(Digit(static_cast<unsigned>(value >> (4 * i)) & 0xF, upper));
}

// Whole bytes in written order, two digits each; empty when a pair is not hex.
std::optional<Bytes> DecodePairs(std::u16string_view digits) {
  if (digits.size() % 2 != 0) return std::nullopt;
  Bytes bytes;
  bytes.reserve(digits.size() / 2);
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = HexDigitValue(digits[i]);
    const int low = HexDigitValue(digits[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

size_t HexRun(std::u16string_view text) {
  size_t n = 0;
  while (n < text.size() && HexDigitValue(text[n]) >= 0) ++n;
  return n;
}

}  // namespace

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

std::optional<uint64_t> ReadConfigNumber(std::u16string_view text, size_t& position) {
  const size_t start = position;
  uint64_t value = 0;
  while (position < text.size() && text[position] != u'&') {
    const int digit = HexDigitValue(text[position]);
    if (digit < 0 || value >> 60 != 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
    ++position;
  }
  if (position == start) return std::nullopt;
  return value;
}

bool TakeConfigKey(std::u16string_view text, size_t& position, std::u16string_view key) {
  if (text.substr(position, key.size()) != key) return false;
  position += key.size();
  return true;
}

std::u16string BuildConfigHeader(ByteView guid_bytes, std::u16string_view name, ByteView device_path) {
  std::u16string text(kGuidKey);
  for (const uint8_t byte : guid_bytes) AppendHex(text, byte, 2, false);
  text += u"&NAME=";
  for (const char16_t c : name) AppendHex(text, c, 4, false);
  text += u"&PATH=";
  for (const uint8_t byte : device_path) AppendHex(text, byte, 2, false);
  return text;
}

void AppendOffsetWidth(std::u16string& text, uint64_t offset, uint64_t width) {
  const auto append_number = [&text](uint64_t value) {
    int digits = 1;
    while (digits < 16 && (value >> (4 * digits)) != 0) ++digits;
    AppendHex(text, value, digits, false);
  };
  text += u"&OFFSET=";
  append_number(offset);
  text += u"&WIDTH=";
  append_number(width);
}

Status ValidateConfigString(std::u16string_view text, bool name_value) {
  if (text.substr(0, kGuidKey.size()) != kGuidKey) return Status::kNotFound;
  constexpr std::u16string_view kBufferKeys[] = {u"&NAME=", u"&PATH=", u"&OFFSET=", u"&WIDTH=", u"&VALUE="};
  const size_t key_count = name_value ? 2 : std::size(kBufferKeys);
  size_t position = kGuidKey.size();
  for (size_t i = 0; i < key_count; ++i) {
    const size_t found = text.find(kBufferKeys[i], position);
    if (found == std::u16string_view::npos) return Status::kNotFound;
    position = found + kBufferKeys[i].size();
  }
  return Status::kSuccess;
}

Bytes DecodeHexToBuffer(std::u16string_view digits) {
  const size_t count = HexRun(digits);
  Bytes bytes((count + 1) / 2, 0);
  for (size_t i = 0; i < count; ++i) {
    // Digit i from the right is nibble i of the number.
    const auto nibble = static_cast<uint8_t>(HexDigitValue(digits[count - 1 - i]));
    bytes[i / 2] |= static_cast<uint8_t>(i % 2 == 0 ? nibble : nibble << 4);
  }
  return bytes;
}

Bytes DecodeHexValue(std::u16string_view digits, size_t width) {
  if (width <= kWideNumberLimit) return DecodeHexToBuffer(digits);
  const size_t count = HexRun(digits);
  const size_t characters = (count + 3) / 4;
  Bytes bytes(std::max(characters * sizeof(char16_t), width), 0);
  for (size_t c = 0; c < characters; ++c) {
    unsigned code = 0;
    for (size_t d = 4 * c; d < std::min(count, 4 * c + 4); ++d)
      code = code << 4 | static_cast<unsigned>(HexDigitValue(digits[d]));
    bytes[2 * c] = static_cast<uint8_t>(code & 0xFF);
    bytes[2 * c + 1] = static_cast<uint8_t>(code >> 8);
  }
  return bytes;
}

std::u16string EncodeHexNumber(ByteView data) {
  std::u16string text;
  text.reserve(2 * data.size());
  for (size_t i = data.size(); i-- > 0;) AppendHex(text, data[i], 2, true);
  return text;
}

void StripConfigValues(std::u16string& text) {
  constexpr std::u16string_view kValue = u"&VALUE=";
  size_t at = 0;
  while ((at = text.find(kValue, at)) != std::u16string::npos) {
    const size_t end = text.find(u'&', at + 1);
    text.erase(at, end == std::u16string::npos ? std::u16string::npos : end - at);
  }
}

std::optional<std::u16string_view> ConfigValueAfter(std::u16string_view text, std::u16string_view key) {
  const size_t at = text.find(key);
  if (at == std::u16string_view::npos) return std::nullopt;
  const std::u16string_view rest = text.substr(at + key.size());
  return rest.substr(0, rest.find(u'&'));
}

std::optional<HeaderNames> ParseHeaderNames(std::u16string_view text) {
  if (text.substr(0, kGuidKey.size()) != kGuidKey) return std::nullopt;
  size_t position = kGuidKey.size();
  const auto guid_bytes = DecodePairs(text.substr(position, kGuidDigits));
  HeaderNames names;
  if (!guid_bytes || guid_bytes->size() != names.guid_bytes.size()) return std::nullopt;
  std::memcpy(names.guid_bytes.data(), guid_bytes->data(), names.guid_bytes.size());
  position += kGuidDigits;
  if (text.substr(position, 1) != u"&" || text.substr(position + 1, kNameKey.size()) != kNameKey) return std::nullopt;
  position += 1 + kNameKey.size();
  while (names.name.size() < kMaxNameCharacters && position + 4 <= text.size() &&
         HexRun(text.substr(position, 4)) == 4) {
    unsigned code = 0;
    for (size_t d = 0; d < 4; ++d) code = code << 4 | static_cast<unsigned>(HexDigitValue(text[position + d]));
    names.name.push_back(static_cast<char16_t>(code));
    position += 4;
  }
  names.end = position;
  return names;
}

std::optional<Bytes> ParsePathPart(std::u16string_view text) {
  const auto digits = ConfigValueAfter(text, u"&PATH=");
  if (!digits) return std::nullopt;
  return DecodePairs(*digits);
}

namespace {

constexpr uint64_t kLargestBlock = 0x10000;

}  // namespace

std::optional<std::vector<ConfigBlock>> ParseConfigBlocks(std::u16string_view text) {
  std::vector<ConfigBlock> blocks;
  size_t position = text.substr(0, 7) == u"OFFSET=" ? 0 : text.find(u"&OFFSET=");
  if (position == std::u16string_view::npos) return blocks;
  if (position != 0) ++position;
  while (position < text.size()) {
    if (!TakeConfigKey(text, position, u"OFFSET=")) return std::nullopt;
    const auto offset = ReadConfigNumber(text, position);
    if (!offset || !TakeConfigKey(text, position, u"&WIDTH=")) return std::nullopt;
    const auto width = ReadConfigNumber(text, position);
    if (!width || *width > kLargestBlock || !TakeConfigKey(text, position, u"&VALUE=")) return std::nullopt;
    const size_t digits_start = position;
    while (position < text.size() && text[position] != u'&') {
      if (HexDigitValue(text[position]) < 0) return std::nullopt;
      ++position;
    }
    ConfigBlock block{*offset, DecodeHexToBuffer(text.substr(digits_start, position - digits_start))};
    block.value.resize(*width, 0);
    blocks.push_back(std::move(block));
    if (position < text.size()) ++position;  // the '&' before the next block
    // A block may be followed by other keys (an alternative configuration); the blocks end there.
    if (text.substr(position, 7) != u"OFFSET=") break;
  }
  return blocks;
}

}  // namespace kova
