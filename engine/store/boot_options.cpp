#include "engine/store/boot_options.h"

#include <algorithm>

namespace kova::engine {

uint16_t FreeOptionNumber(std::span<const BootOptionRecord> options) {
  for (uint32_t number = 0xFFFF; number > 0; --number) {
    const bool used = std::any_of(options.begin(), options.end(),
                                  [&](const BootOptionRecord& option) { return option.number == number; });
    if (!used) return static_cast<uint16_t>(number);
  }
  return 0;
}

}  // namespace kova::engine
