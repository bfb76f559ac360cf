#pragma once
// The frame work of the board's PPPoE filter, apart from the network interface: IPv4 in and out of PPPoE session
// frames, the ARP answer that sends every address through the concentrator, and the TCP maximum segment size that
// keeps packets within the session's MTU.

#include <array>
#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace kova::board {

using Mac = std::array<uint8_t, 6>;

inline constexpr size_t kEthernetHeaderSize = 14;
inline constexpr size_t kSessionHeaderSize = 8;  // the PPPoE header and the PPP protocol
inline constexpr size_t kSessionMtu = 1492;
inline constexpr uint16_t kSessionMss = kSessionMtu - 40;
inline constexpr uint16_t kEtherTypeIpv4 = 0x0800;
inline constexpr uint16_t kEtherTypeArp = 0x0806;
inline constexpr uint16_t kEtherTypePppoeSession = 0x8864;

// The session as the PPPoE client published it.
struct SessionLink {
  Mac client{};
  Mac server{};
  uint16_t session_id = 0;  // host byte order
};

uint16_t EtherTypeOf(ByteView frame);

// An Ethernet frame of IPv4 as the session frame that carries its packet to the concentrator; empty when the
// packet does not fit the session's MTU or the frame is malformed.
std::optional<Bytes> WrapIpv4(ByteView frame, const SessionLink& link);

// A session frame of this link that carries IPv4, rewritten in place as the Ethernet frame from the server to the
// client that the stack expects; gives its new length. Empty, and the frame unchanged, for anything else: PPP
// control, another session, a malformed length.
std::optional<size_t> UnwrapIpv4(MutableByteView frame, const SessionLink& link);

// The reply to an ARP request for an IPv4 address, in the concentrator's name: on the session every address is
// reached through it. Empty for anything that is not a request, and for probes and announcements of the sender's
// own address, which must stay unanswered.
std::optional<Bytes> AnswerArp(ByteView frame, const SessionLink& link);

// Lowers the maximum segment size that a TCP SYN in this IPv4 packet offers to `limit`, and puts the checksum right.
// Anything else is left as it is.
void ClampMss(MutableByteView packet, uint16_t limit);

}  // namespace kova::board
