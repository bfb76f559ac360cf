// Update index texts of any content.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/net/update_index.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto index = kova::update::AnalyzeIdx(std::string_view(reinterpret_cast<const char*>(data), size));
  if (index.count > kova::update::kIndexEntries) __builtin_trap();
  return 0;
}
