// PPPoE frames with PPP inside: the input is a run of frames, each led by a one-byte length and a byte that says
// whether a 0.5 s tick passes first. The client's Host-Uniq and the PADS's session follow from the input alone.
#include <cstddef>
#include <cstdint>

#include "update/net/pppoe_client.h"

namespace {

class FixedRandom : public kova::update::RandomSource {
 public:
  uint32_t Next() override { return value_ += 0x9E3779B9; }

 private:
  uint32_t value_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FixedRandom random;
  const kova::update::MacAddress station = {0x52, 0x54, 0, 0x12, 0x34, 0x56};
  kova::update::PppoeClient client({station, "BIOS", {"user", "secret"}}, random);
  client.StartDiscovery();

  // The same bytes also reach a PPP link directly, so that its states are explored without discovery.
  kova::update::PppLink link({"user", "secret"}, random);
  link.Open();

  size_t at = 0;
  while (at + 2 <= size) {
    const size_t length = data[at];
    const bool tick = (data[at + 1] & 1) != 0;
    at += 2;
    if (length > size - at) break;
    const kova::ByteView frame(data + at, length);
    at += length;
    if (tick) {
      client.Tick();
      link.Tick();
    }
    client.Receive(frame);
    link.Receive(frame);
    for (const kova::Bytes& out : client.TakeFrames()) {
      if (out.size() > kova::update::kPppoeHeaderSize + kova::update::kPppoeMaxPayload) __builtin_trap();
    }
    for (const kova::Bytes& out : link.TakeOutput()) {
      if (out.size() > kova::update::kPppMru + 2) __builtin_trap();
    }
  }
  return 0;
}
