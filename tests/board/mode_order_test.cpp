#include "board/mode_order.h"

#include <gtest/gtest.h>

namespace kova::board {
namespace {

TEST(ModeOrder, The1024By768ModeComesFirstAmongThe1024WideOnes) {
  const struct {
    std::vector<ModeSize> modes;
    std::vector<uint32_t> order;
  } cases[] = {
      // The firmware's VGA list: 1024x600 (6) before 1024x768 (7).
      {{{640, 480}, {800, 480}, {800, 600}, {832, 624}, {960, 640}, {1024, 600}, {1024, 768}, {1152, 864}},
       {0, 1, 2, 3, 4, 6, 5, 7}},
      {{{1024, 600}, {1024, 640}, {800, 600}, {1024, 768}}, {3, 0, 1, 2}},
      {{{1024, 768}, {1024, 600}}, {0, 1}},   // already first
      {{{1024, 600}, {1280, 1024}}, {0, 1}},  // no 1024x768: nothing moves
      {{{800, 600}, {1024, 768}}, {0, 1}},
      {{}, {}},
      // A mode that could not be read is no 1024-wide mode.
      {{{0, 0}, {1024, 600}, {1024, 768}}, {0, 2, 1}},
  };
  for (const auto& c : cases) EXPECT_EQ(OrderModes(c.modes), c.order);
}

}  // namespace
}  // namespace kova::board
