#include "board/load_option.h"

#include "common/byte_reader.h"

namespace kova::board {

std::optional<LoadOption> ParseLoadOption(ByteView bytes) {
  ByteReader reader(bytes);
  const auto attributes = reader.Read<uint32_t>();
  const auto path_length = reader.Read<uint16_t>();
  if (!attributes || !path_length) return std::nullopt;
  LoadOption option;
  option.attributes = *attributes;
  for (;;) {
    const auto c = reader.Read<uint16_t>();
    if (!c) return std::nullopt;
    if (*c == 0) break;
    option.description.push_back(static_cast<char16_t>(*c));
  }
  const auto paths = reader.ReadBytes(*path_length);
  if (!paths) return std::nullopt;
  ByteReader path_reader(*paths);
  auto path = DevicePath::Read(path_reader);
  if (!path) return std::nullopt;
  option.path = std::move(*path);
  const ByteView rest = reader.rest();
  option.optional_data.assign(rest.begin(), rest.end());
  return option;
}

std::vector<uint16_t> ParseOrder(ByteView bytes) {
  ByteReader reader(bytes);
  std::vector<uint16_t> order;
  while (const auto number = reader.Read<uint16_t>()) order.push_back(*number);
  return order;
}

std::u16string OptionName(std::u16string_view prefix, uint16_t number) {
  constexpr char16_t kHex[] = u"0123456789ABCDEF";
  std::u16string name(prefix);
  for (int shift = 12; shift >= 0; shift -= 4) name.push_back(kHex[(number >> shift) & 0xF]);
  return name;
}

bool IsFirmwareSetupOption(const LoadOption& option) {
  return option.description == u"UiApp" && (option.attributes & kLoadOptionCategoryApp) != 0;
}

}  // namespace kova::board
