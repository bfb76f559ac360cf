/*
 * Checks that a byte reader refuses whatever does not fit without moving, and that plain reads
 * take the low byte first.
 */
#include "common/byte_reader.h"

#include <gtest/gtest.h>

namespace kova::test {
namespace {

TEST(ByteReader, AReadThatDoesNotFitTakesNothing) {
  const uint8_t data[] = {1, 2, 3};
  ByteReader reader(data, sizeof(data));
  // Four bytes are asked of three, so the position stays 0 and the next read yields 1 + 2 * 256 =
  // 0x0201.
  EXPECT_FALSE(reader.Read<uint32_t>());
  EXPECT_EQ(reader.position(), 0u);
  EXPECT_EQ(reader.Read<uint16_t>(), 0x0201);
  EXPECT_FALSE(reader.ReadBytes(2));
  EXPECT_EQ(reader.Read<uint8_t>(), 3);
  EXPECT_TRUE(reader.empty());
}

TEST(ByteReader, WindowsStayInsideTheView) {
  const uint8_t data[] = {0x12, 0x34, 0x56, 0x78};
  const ByteReader reader(data, sizeof(data));
  const struct {
    size_t offset, count;
    // An empty window may start at the end (4) but not past it (5). In the last case offset plus
    // count wraps to 0, so a bounds check by plain addition would accept it.
    bool fits;
  } cases[] = {{0, 4, true}, {4, 0, true}, {3, 2, false}, {5, 0, false}, {1, SIZE_MAX, false}};
  for (const auto& c : cases) EXPECT_EQ(reader.At(c.offset, c.count).has_value(), c.fits) << c.offset;
  auto window = reader.At(1, 2);
  EXPECT_EQ(window->ReadBigEndian16(), 0x3456);
}

}  // namespace
}  // namespace kova::test
