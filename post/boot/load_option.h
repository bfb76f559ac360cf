#pragma once
// Boot####, Driver#### and the order lists as stored in NVRAM. A load option is checked once, here, where it is
// read: {u32 attributes, u16 file-path list length, NUL-terminated UTF-16 description, the file-path list, optional
// data}. Everything behind this door works on a list whose every path is well formed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace kova::post {

struct LoadOption {
  uint32_t attributes = 0;
  std::u16string description;
  Bytes file_paths;  // one or more complete device paths, each with its end node
  Bytes optional_data;
};

// Empty when the option is short, its description has no terminator, its list length runs past the variable, or
// the list is not a sequence of well-formed paths.
std::optional<LoadOption> ParseLoadOption(ByteView bytes);

enum class OptionKind { kBoot, kDriver, kKey };

struct OptionName {
  OptionKind kind;
  uint16_t number;
};

// "Boot0001", "driver000a", "KEY0002": the kind and number of an option variable's name (letter case ignored);
// empty for any other name.
std::optional<OptionName> ParseOptionName(std::u16string_view name);
std::u16string FormatOptionName(OptionKind kind, uint16_t number);

// The option numbers of an order variable; a trailing odd byte is ignored.
std::vector<uint16_t> ParseOrder(ByteView bytes);
Bytes OrderBytes(const std::vector<uint16_t>& order);

}  // namespace kova::post
