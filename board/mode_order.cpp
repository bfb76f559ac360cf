#include "board/mode_order.h"

#include <algorithm>
#include <numeric>

namespace kova::board {

constexpr ModeSize kPreferred{1024, 768};

std::vector<uint32_t> OrderModes(const std::vector<ModeSize>& modes) {
  std::vector<uint32_t> order(modes.size());
  std::iota(order.begin(), order.end(), 0);
  const auto same_width = [](const ModeSize& m) { return m.width == kPreferred.width; };
  const auto preferred = [](const ModeSize& m) { return m.width == kPreferred.width && m.height == kPreferred.height; };
  const auto first_wide = std::find_if(modes.begin(), modes.end(), same_width);
  const auto wanted = std::find_if(modes.begin(), modes.end(), preferred);
  if (wanted == modes.end() || first_wide == wanted) return order;
  const auto from = order.begin() + (first_wide - modes.begin());
  const auto to = order.begin() + (wanted - modes.begin());
  std::rotate(from, to, to + 1);
  return order;
}

}  // namespace kova::board
