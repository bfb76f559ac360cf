#include "post/boot/load_option.h"

#include "common/byte_reader.h"
#include "platform/device_path.h"

namespace kova::post {
namespace {

char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool StartsWithIgnoringCase(std::u16string_view text, std::u16string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

std::optional<uint16_t> HexNumber(std::u16string_view digits) {
  if (digits.size() != 4) return std::nullopt;
  uint16_t value = 0;
  for (const char16_t c : digits) {
    const char16_t l = Lower(c);
    int digit;
    if (l >= u'0' && l <= u'9') {
      digit = l - u'0';
    } else if (l >= u'a' && l <= u'f') {
      digit = l - u'a' + 10;
    } else {
      return std::nullopt;
    }
    value = static_cast<uint16_t>(value << 4 | digit);
  }
  return value;
}

}  // namespace

std::optional<LoadOption> ParseLoadOption(ByteView bytes) {
  ByteReader reader(bytes);
  const auto attributes = reader.Read<uint32_t>();
  const auto list_length = reader.Read<uint16_t>();
  if (!attributes || !list_length) return std::nullopt;
  LoadOption option;
  option.attributes = *attributes;
  while (true) {
    const auto c = reader.Read<char16_t>();
    if (!c) return std::nullopt;  // no terminator
    if (*c == 0) break;
    option.description.push_back(*c);
  }
  const auto list = reader.ReadBytes(*list_length);
  if (!list || list->empty()) return std::nullopt;
  ByteReader paths(*list);
  while (!paths.empty()) {
    if (!DevicePath::Read(paths)) return std::nullopt;
  }
  option.file_paths.assign(list->begin(), list->end());
  const ByteView rest = reader.rest();
  option.optional_data.assign(rest.begin(), rest.end());
  return option;
}

std::optional<OptionName> ParseOptionName(std::u16string_view name) {
  struct Pattern {
    std::u16string_view prefix;
    OptionKind kind;
  };
  constexpr Pattern kPatterns[] = {
      {u"Boot", OptionKind::kBoot}, {u"Driver", OptionKind::kDriver}, {u"Key", OptionKind::kKey}};
  for (const Pattern& p : kPatterns) {
    if (name.size() != p.prefix.size() + 4 || !StartsWithIgnoringCase(name, p.prefix)) continue;
    if (const auto number = HexNumber(name.substr(p.prefix.size()))) return OptionName{p.kind, *number};
  }
  return std::nullopt;
}

std::u16string FormatOptionName(OptionKind kind, uint16_t number) {
  std::u16string name = kind == OptionKind::kBoot ? u"Boot" : kind == OptionKind::kDriver ? u"Driver" : u"Key";
  constexpr char16_t kDigits[] = u"0123456789ABCDEF";
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kDigits[(number >> shift) & 0xF]);
  return name;
}

std::vector<uint16_t> ParseOrder(ByteView bytes) {
  std::vector<uint16_t> order;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) order.push_back(LoadUnaligned<uint16_t>(&bytes[i]));
  return order;
}

Bytes OrderBytes(const std::vector<uint16_t>& order) {
  Bytes out;
  for (const uint16_t n : order) AppendBytes(out, n);
  return out;
}

}  // namespace kova::post
