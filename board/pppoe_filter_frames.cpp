#include "board/pppoe_filter_frames.h"

#include <algorithm>

namespace kova::board {
namespace {

constexpr uint8_t kPppoeVersionAndType = 0x11;
constexpr uint16_t kPppIpv4 = 0x0021;
constexpr size_t kPppoeHeaderSize = 6;
constexpr size_t kArpSize = 28;
constexpr uint16_t kArpRequest = 1;
constexpr uint16_t kArpReply = 2;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kTcpSyn = 0x02;
constexpr uint8_t kOptionEnd = 0;
constexpr uint8_t kOptionNop = 1;
constexpr uint8_t kOptionMss = 2;

uint16_t Get16(ByteView bytes, size_t at) { return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]); }

void Put16(MutableByteView bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

void PutMac(MutableByteView bytes, size_t at, const Mac& mac) {
  std::copy(mac.begin(), mac.end(), bytes.begin() + static_cast<ptrdiff_t>(at));
}

uint32_t SumWords(ByteView bytes, uint32_t sum = 0) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) sum += Get16(bytes, i);
  if (bytes.size() % 2 != 0) sum += static_cast<uint32_t>(bytes.back()) << 8;
  return sum;
}

uint16_t Fold(uint32_t sum) {
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// The IPv4 header's length when the packet is whole: version 4, a header within the total length, which is
// within the bytes.
std::optional<size_t> Ipv4HeaderLength(ByteView packet) {
  if (packet.size() < 20 || packet[0] >> 4 != 4) return std::nullopt;
  const size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
  const size_t total = Get16(packet, 2);
  if (header < 20 || total < header || total > packet.size()) return std::nullopt;
  return header;
}

}  // namespace

uint16_t EtherTypeOf(ByteView frame) { return frame.size() < kEthernetHeaderSize ? 0 : Get16(frame, 12); }

std::optional<Bytes> WrapIpv4(ByteView frame, const SessionLink& link) {
  if (EtherTypeOf(frame) != kEtherTypeIpv4) return std::nullopt;
  const ByteView packet = frame.subspan(kEthernetHeaderSize);
  if (!Ipv4HeaderLength(packet)) return std::nullopt;
  // Ethernet pads short frames; the packet's own length counts.
  const size_t length = Get16(packet, 2);
  if (length > kSessionMtu) return std::nullopt;
  Bytes out(kEthernetHeaderSize + kSessionHeaderSize + length);
  PutMac(out, 0, link.server);
  PutMac(out, 6, link.client);
  Put16(out, 12, kEtherTypePppoeSession);
  out[14] = kPppoeVersionAndType;
  out[15] = 0;
  Put16(out, 16, link.session_id);
  Put16(out, 18, static_cast<uint16_t>(length + 2));
  Put16(out, 20, kPppIpv4);
  std::copy_n(packet.begin(), length, out.begin() + kEthernetHeaderSize + kSessionHeaderSize);
  ClampMss(MutableByteView(out).subspan(kEthernetHeaderSize + kSessionHeaderSize), kSessionMss);
  return out;
}

std::optional<size_t> UnwrapIpv4(MutableByteView frame, const SessionLink& link) {
  if (EtherTypeOf(frame) != kEtherTypePppoeSession || frame.size() < kEthernetHeaderSize + kPppoeHeaderSize + 1) {
    return std::nullopt;
  }
  if (frame[14] != kPppoeVersionAndType || frame[15] != 0 || Get16(frame, 16) != link.session_id) return std::nullopt;
  if (!std::equal(link.server.begin(), link.server.end(), frame.begin() + 6)) return std::nullopt;
  const size_t payload = Get16(frame, 18);
  if (payload > frame.size() - kEthernetHeaderSize - kPppoeHeaderSize) return std::nullopt;
  // The protocol field may come compressed to its one odd byte.
  const size_t start = kEthernetHeaderSize + kPppoeHeaderSize;
  size_t protocol_size = 2;
  if (payload >= 1 && frame[start] == (kPppIpv4 & 0xFF)) {
    protocol_size = 1;
  } else if (payload < 2 || Get16(frame, start) != kPppIpv4) {
    return std::nullopt;
  }
  if (payload < protocol_size) return std::nullopt;
  const size_t length = payload - protocol_size;
  const ByteView packet = ByteView(frame).subspan(start + protocol_size, length);
  if (!Ipv4HeaderLength(packet)) return std::nullopt;
  std::copy(packet.begin(), packet.end(), frame.begin() + kEthernetHeaderSize);
  PutMac(frame, 0, link.client);
  PutMac(frame, 6, link.server);
  Put16(frame, 12, kEtherTypeIpv4);
  ClampMss(frame.subspan(kEthernetHeaderSize, length), kSessionMss);
  return kEthernetHeaderSize + length;
}

std::optional<Bytes> AnswerArp(ByteView frame, const SessionLink& link) {
  if (EtherTypeOf(frame) != kEtherTypeArp || frame.size() < kEthernetHeaderSize + kArpSize) return std::nullopt;
  const ByteView arp = frame.subspan(kEthernetHeaderSize, kArpSize);
  // Ethernet and IPv4, six- and four-byte addresses, a request.
  if (Get16(arp, 0) != 1 || Get16(arp, 2) != kEtherTypeIpv4 || arp[4] != 6 || arp[5] != 4 ||
      Get16(arp, 6) != kArpRequest) {
    return std::nullopt;
  }
  const ByteView sender_mac = arp.subspan(8, 6);
  const ByteView sender_ip = arp.subspan(14, 4);
  const ByteView target_ip = arp.subspan(24, 4);
  const bool probe = std::all_of(sender_ip.begin(), sender_ip.end(), [](uint8_t b) { return b == 0; });
  if (probe || std::equal(sender_ip.begin(), sender_ip.end(), target_ip.begin())) return std::nullopt;
  Bytes out(kEthernetHeaderSize + kArpSize);
  std::copy(sender_mac.begin(), sender_mac.end(), out.begin());
  PutMac(out, 6, link.server);
  Put16(out, 12, kEtherTypeArp);
  std::copy_n(arp.begin(), 6, out.begin() + kEthernetHeaderSize);
  Put16(out, kEthernetHeaderSize + 6, kArpReply);
  PutMac(out, kEthernetHeaderSize + 8, link.server);
  std::copy(target_ip.begin(), target_ip.end(), out.begin() + kEthernetHeaderSize + 14);
  std::copy(sender_mac.begin(), sender_mac.end(), out.begin() + kEthernetHeaderSize + 18);
  std::copy(sender_ip.begin(), sender_ip.end(), out.begin() + kEthernetHeaderSize + 24);
  return out;
}

void ClampMss(MutableByteView packet, uint16_t limit) {
  const auto header = Ipv4HeaderLength(packet);
  if (!header || packet[9] != kProtocolTcp || (Get16(packet, 6) & 0x3FFF) != 0) return;  // a whole TCP packet
  const size_t total = Get16(packet, 2);
  const MutableByteView tcp = packet.subspan(*header, total - *header);
  if (tcp.size() < 20 || (tcp[13] & kTcpSyn) == 0) return;
  const size_t tcp_header = static_cast<size_t>(tcp[12] >> 4) * 4;
  if (tcp_header < 20 || tcp_header > tcp.size()) return;
  bool changed = false;
  for (size_t at = 20; at < tcp_header;) {
    const uint8_t kind = tcp[at];
    if (kind == kOptionEnd) break;
    if (kind == kOptionNop) {
      ++at;
      continue;
    }
    if (at + 1 >= tcp_header || tcp[at + 1] < 2 || at + tcp[at + 1] > tcp_header) return;
    if (kind == kOptionMss && tcp[at + 1] == 4 && Get16(tcp, at + 2) > limit) {
      Put16(tcp, at + 2, limit);
      changed = true;
    }
    at += tcp[at + 1];
  }
  if (!changed) return;
  // The checksum over the pseudo-header (addresses, protocol, length) and the segment.
  Put16(tcp, 16, 0);
  uint32_t sum = SumWords(ByteView(packet).subspan(12, 8));
  sum += kProtocolTcp + static_cast<uint32_t>(tcp.size());
  Put16(tcp, 16, Fold(SumWords(tcp, sum)));
}

}  // namespace kova::board
