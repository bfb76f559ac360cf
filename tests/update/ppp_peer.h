#pragma once
// Builds and reads the PPP packets that the tests exchange with the link, playing the peer's part.

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "update/net/net_random.h"
#include "update/net/ppp_link.h"

namespace kova::test {

class CountingRandom : public update::RandomSource {
 public:
  uint32_t Next() override { return next_ += 0x01010101; }

 private:
  uint32_t next_ = 0x10203040;
};

struct PppPacket {
  uint16_t protocol = 0;
  uint8_t code = 0;
  uint8_t id = 0;
  Bytes data;
  friend bool operator==(const PppPacket&, const PppPacket&) = default;
};

inline Bytes Ppp(uint16_t protocol, uint8_t code, uint8_t id, const Bytes& data) {
  const size_t length = data.size() + 4;
  Bytes out = {static_cast<uint8_t>(protocol >> 8), static_cast<uint8_t>(protocol), code, id,
               static_cast<uint8_t>(length >> 8),   static_cast<uint8_t>(length)};
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

inline PppPacket ReadPpp(const Bytes& payload) {
  PppPacket packet;
  packet.protocol = static_cast<uint16_t>(payload.at(0) << 8 | payload.at(1));
  packet.code = payload.at(2);
  packet.id = payload.at(3);
  const size_t length = static_cast<size_t>(payload.at(4) << 8 | payload.at(5));
  EXPECT_EQ(length + 2, payload.size());
  packet.data.assign(payload.begin() + 6, payload.end());
  return packet;
}

inline std::vector<PppPacket> Sent(update::PppLink& link) {
  std::vector<PppPacket> packets;
  for (const Bytes& payload : link.TakeOutput()) packets.push_back(ReadPpp(payload));
  return packets;
}

inline Bytes Be32(uint32_t value) {
  return {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value)};
}

inline Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace kova::test
