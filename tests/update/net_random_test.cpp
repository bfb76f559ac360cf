#include "update/net/net_random.h"

#include <gtest/gtest.h>

#include "update/net/http_service.h"

namespace kova::test {
namespace {

TEST(NetRandom16, NoValueFollowsItself) {
  update::NetRandom16 random;
  efi::Time now{};
  now.year = 2026;
  now.hour = 3;
  uint32_t last = random.Next(now);
  // The same clock reading again and again, as two calls within one tick give.
  for (int i = 0; i < 100; ++i) {
    const uint32_t next = random.Next(now);
    EXPECT_NE(next & 0xFFFF, last & 0xFFFF);
    last = next;
  }
  now.second = 1;
  EXPECT_NE(random.Next(now) & 0xFFFF, last & 0xFFFF);
}

TEST(ParseIpv4, TakesOnlyAWholeDottedAddress) {
  const struct {
    std::u16string text;
    std::optional<update::Ipv4Address> address;
  } cases[] = {
      {u"192.168.77.1", update::Ipv4Address{192, 168, 77, 1}},
      {u" \t\r\n10.0.0.255 ", update::Ipv4Address{10, 0, 0, 255}},
      {u"10.0.0.1\r\n", update::Ipv4Address{10, 0, 0, 1}},
      {u"10.0.0.256", std::nullopt},
      {u"10.0.0", std::nullopt},
      {u"10..0.1", std::nullopt},
      {u"10.0.0.1x", std::nullopt},
      {u"10.0.0.0001", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(update::ParseIpv4(c.text), c.address);
}

}  // namespace
}  // namespace kova::test
