#pragma once
// The OFFSET/WIDTH/VALUE blocks of a configuration response.

#include <optional>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace kova {

struct ConfigBlock {
  uint64_t offset = 0;
  Bytes value;  // exactly WIDTH bytes: the VALUE number, zero-extended or cut to the width
};

// Every block in order; empty when an OFFSET lacks its WIDTH or VALUE, or a number is not hex.
std::optional<std::vector<ConfigBlock>> ParseConfigBlocks(std::u16string_view text);

}  // namespace kova
