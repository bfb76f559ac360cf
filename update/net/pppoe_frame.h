#pragma once
// PPPoE frames on Ethernet: the header, the discovery tags and the frames that the client builds.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "update/net/net_types.h"

namespace kova::update {

inline constexpr uint16_t kEtherTypeDiscovery = 0x8863;
inline constexpr uint16_t kEtherTypeSession = 0x8864;
inline constexpr size_t kPppoeHeaderSize = 20;  // Ethernet header and the PPPoE header
inline constexpr size_t kPppoeMaxTags = 1484;
inline constexpr size_t kPppoeMaxPayload = 1494;

enum class PppoeCode : uint8_t {
  kSession = 0x00,
  kPadi = 0x09,
  kPado = 0x07,
  kPadr = 0x19,
  kPads = 0x65,
  kPadt = 0xA7
};

enum class PppoeTag : uint16_t {
  kEndOfList = 0x0000,
  kServiceName = 0x0101,
  kAcName = 0x0102,
  kHostUniq = 0x0103,
  kAcCookie = 0x0104,
  kServiceNameError = 0x0201,
  kAcSystemError = 0x0202,
  kGenericError = 0x0203,
};

struct PppoeFrame {
  MacAddress destination{};
  MacAddress source{};
  uint16_t ether_type = 0;
  uint8_t code = 0;
  uint16_t session_id = 0;
  ByteView payload;  // LENGTH bytes
};

// Empty unless VER/TYPE is 0x11 and the frame holds LENGTH payload bytes.
std::optional<PppoeFrame> ParsePppoeFrame(ByteView frame);

struct TagView {
  uint16_t type;
  ByteView value;
};

// Calls visit for each tag; false when a tag overruns the payload or End-Of-List carries a length.
template <typename Visit>
bool WalkTags(ByteView payload, Visit&& visit);

class PppoeFrameBuilder {
 public:
  PppoeFrameBuilder(const MacAddress& destination, const MacAddress& source, uint16_t ether_type, PppoeCode code,
                    uint16_t session_id);
  // Leaves out a tag that would grow the tag area beyond its limit.
  bool AddTag(PppoeTag type, ByteView value);
  void AddPayload(ByteView bytes);
  Bytes Finish();

 private:
  Bytes frame_;
};

}  // namespace kova::update

#include "update/net/pppoe_frame_inl.h"
