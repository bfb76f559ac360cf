// The PPPoE filter between MNP and a network interface: what reaches the wire and what comes back up.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "board/pppoe_filter.h"
#include "board/pppoe_filter_frames.h"
#include "platform/efi/network/network_base.h"
#include "platform/efi/network/pppoe_data.h"
#include "platform/protocol.h"
#include "tests/firmware/test_firmware.h"

namespace kova::board {
namespace {

const Mac kClient = {0x52, 0x54, 0x00, 0x12, 0x34, 0x56};
const Mac kServer = {0x52, 0x54, 0x00, 0x00, 0x00, 0x99};
constexpr uint16_t kSession = 0x1234;
const SessionLink kLink{kClient, kServer, kSession};

uint16_t Get16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

Bytes Ethernet(const Mac& to, const Mac& from, uint16_t type, const Bytes& payload) {
  Bytes frame(to.begin(), to.end());
  frame.insert(frame.end(), from.begin(), from.end());
  frame.push_back(static_cast<uint8_t>(type >> 8));
  frame.push_back(static_cast<uint8_t>(type));
  frame.insert(frame.end(), payload.begin(), payload.end());
  return frame;
}

uint16_t Checksum(const Bytes& bytes, size_t from, size_t to, uint32_t sum = 0) {
  for (size_t i = from; i < to; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | (i + 1 < to ? bytes[i + 1] : 0));
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

// An IPv4 packet of `size` bytes from 10.67.0.10 to 10.67.0.1; a TCP SYN offering `mss` when it is given.
Bytes Ipv4(size_t size, std::optional<uint16_t> mss = std::nullopt, bool fragment = false) {
  Bytes packet(size, 0xA5);
  const uint8_t header[20] = {0x45,
                              0,
                              static_cast<uint8_t>(size >> 8),
                              static_cast<uint8_t>(size),
                              0,
                              1,
                              static_cast<uint8_t>(fragment ? 0x20 : 0x40),
                              0,
                              64,
                              static_cast<uint8_t>(mss ? 6 : 17),
                              0,
                              0,
                              10,
                              67,
                              0,
                              10,
                              10,
                              67,
                              0,
                              1};
  std::copy(std::begin(header), std::end(header), packet.begin());
  if (mss) {
    const uint8_t tcp[24] = {0x04,
                             0x00,
                             0,
                             80,
                             0,
                             0,
                             0,
                             1,
                             0,
                             0,
                             0,
                             0,
                             0x60,
                             0x02,
                             0xFF,
                             0xFF,
                             0,
                             0,
                             0,
                             0,
                             2,
                             4,
                             static_cast<uint8_t>(*mss >> 8),
                             static_cast<uint8_t>(*mss)};
    std::copy(std::begin(tcp), std::end(tcp), packet.begin() + 20);
  }
  return packet;
}

Bytes ArpRequest(std::array<uint8_t, 4> sender_ip, std::array<uint8_t, 4> target_ip) {
  Bytes arp = {0, 1, 8, 0, 6, 4, 0, 1};
  arp.insert(arp.end(), kClient.begin(), kClient.end());
  arp.insert(arp.end(), sender_ip.begin(), sender_ip.end());
  arp.insert(arp.end(), 6, 0);
  arp.insert(arp.end(), target_ip.begin(), target_ip.end());
  return Ethernet({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, kClient, kEtherTypeArp, arp);
}

// From the server to the client, or the other way.
Bytes SessionFrame(uint16_t session, const Bytes& ppp, bool outbound = false) {
  Bytes payload = {0x11,
                   0x00,
                   static_cast<uint8_t>(session >> 8),
                   static_cast<uint8_t>(session),
                   static_cast<uint8_t>(ppp.size() >> 8),
                   static_cast<uint8_t>(ppp.size())};
  payload.insert(payload.end(), ppp.begin(), ppp.end());
  return outbound ? Ethernet(kServer, kClient, kEtherTypePppoeSession, payload)
                  : Ethernet(kClient, kServer, kEtherTypePppoeSession, payload);
}

Bytes Ppp(uint16_t protocol, const Bytes& data) {
  Bytes ppp = {static_cast<uint8_t>(protocol >> 8), static_cast<uint8_t>(protocol)};
  ppp.insert(ppp.end(), data.begin(), data.end());
  return ppp;
}

TEST(PppoeFrames, IpGoesOutInASessionFrameToTheServer) {
  const Bytes packet = Ipv4(60);
  // Ethernet pads the short frame; only the packet travels.
  Bytes frame = Ethernet(kServer, kClient, kEtherTypeIpv4, packet);
  frame.resize(frame.size() + 6, 0);
  const auto wrapped = WrapIpv4(frame, kLink);
  ASSERT_TRUE(wrapped);
  EXPECT_EQ(*wrapped, SessionFrame(kSession, Ppp(0x0021, packet), true));
  EXPECT_FALSE(WrapIpv4(Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(kSessionMtu + 1)), kLink));
  EXPECT_TRUE(WrapIpv4(Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(kSessionMtu)), kLink));
}

TEST(PppoeFrames, OnlyIpOfTheSessionComesOut) {
  const Bytes packet = Ipv4(40);
  Bytes compressed = {0x21};
  compressed.insert(compressed.end(), packet.begin(), packet.end());
  Bytes beyond = SessionFrame(kSession, Ppp(0x0021, packet));
  beyond[19] += 1;  // a LENGTH past the frame
  const struct {
    const char* what;
    Bytes frame;
    bool unwrapped;
  } cases[] = {
      {"IPv4", SessionFrame(kSession, Ppp(0x0021, packet)), true},
      {"compressed protocol field", SessionFrame(kSession, compressed), true},
      {"LCP", SessionFrame(kSession, Ppp(0xC021, {1, 1, 0, 4})), false},
      {"another session", SessionFrame(kSession + 1, Ppp(0x0021, packet)), false},
      {"length beyond the frame", beyond, false},
      {"truncated packet", SessionFrame(kSession, Ppp(0x0021, Bytes(packet.begin(), packet.begin() + 30))), false},
      {"discovery", Ethernet(kClient, kServer, 0x8863, {0x11, 0xA7, 0x12, 0x34, 0, 0}), false},
  };
  for (const auto& c : cases) {
    Bytes frame = c.frame;
    const auto length = UnwrapIpv4(frame, kLink);
    EXPECT_EQ(length.has_value(), c.unwrapped) << c.what;
    if (c.unwrapped) {
      frame.resize(*length);
      EXPECT_EQ(frame, Ethernet(kClient, kServer, kEtherTypeIpv4, packet)) << c.what;
    } else {
      EXPECT_EQ(frame, c.frame) << c.what;
    }
  }
}

TEST(PppoeFrames, ArpRequestsAreAnsweredWithTheServersAddressButProbesAreNot) {
  const auto answer = AnswerArp(ArpRequest({10, 67, 0, 10}, {10, 67, 0, 1}), kLink);
  ASSERT_TRUE(answer);
  Bytes arp = {0, 1, 8, 0, 6, 4, 0, 2};
  arp.insert(arp.end(), kServer.begin(), kServer.end());
  arp.insert(arp.end(), {10, 67, 0, 1});
  arp.insert(arp.end(), kClient.begin(), kClient.end());
  arp.insert(arp.end(), {10, 67, 0, 10});
  EXPECT_EQ(*answer, Ethernet(kClient, kServer, kEtherTypeArp, arp));
  EXPECT_FALSE(AnswerArp(ArpRequest({0, 0, 0, 0}, {10, 67, 0, 10}), kLink));
  EXPECT_FALSE(AnswerArp(ArpRequest({10, 67, 0, 10}, {10, 67, 0, 10}), kLink));
}

TEST(PppoeFrames, ASynOffersNoMoreThanTheSessionCarries) {
  const struct {
    uint16_t offered;
    bool fragment;
    uint16_t expected;
  } cases[] = {{1460, false, kSessionMss}, {1400, false, 1400}, {1460, true, 1460}};
  for (const auto& c : cases) {
    Bytes packet = Ipv4(44, c.offered, c.fragment);
    ClampMss(packet, kSessionMss);
    EXPECT_EQ(Get16(packet, 42), c.expected) << c.offered;
    if (c.expected != c.offered) {
      uint32_t pseudo = 6 + 24;
      for (size_t i = 12; i < 20; i += 2) pseudo += Get16(packet, i);
      EXPECT_EQ(Checksum(packet, 20, 44, pseudo), 0) << "the checksum holds";
    }
  }
}

// A network interface with a wire behind it: what was sent, what is to arrive, and the buffers it is done with.
struct FakeInterface {
  efi::SimpleNetworkProtocol snp{};
  efi::SimpleNetworkMode mode{};
  std::vector<Bytes> sent;
  std::deque<void*> completed;
  std::deque<Bytes> arriving;

  static FakeInterface* Of(efi::SimpleNetworkProtocol* snp) { return reinterpret_cast<FakeInterface*>(snp); }

  FakeInterface() {
    mode.media_header_size = 14;
    mode.max_packet_size = 1500;
    std::copy(kClient.begin(), kClient.end(), mode.current_address.addr);
    snp.mode = &mode;
    snp.transmit = [](efi::SimpleNetworkProtocol* self, uint64_t header_size, uint64_t size, void* buffer,
                      efi::MacAddress* source, efi::MacAddress* destination, uint16_t* protocol) EFIAPI {
      Bytes frame(static_cast<uint8_t*>(buffer), static_cast<uint8_t*>(buffer) + size);
      if (header_size != 0) {
        std::copy_n(destination->addr, 6, frame.begin());
        std::copy_n((source ? source : &self->mode->current_address)->addr, 6, frame.begin() + 6);
        frame[12] = static_cast<uint8_t>(*protocol >> 8);
        frame[13] = static_cast<uint8_t>(*protocol);
      }
      Of(self)->sent.push_back(frame);
      Of(self)->completed.push_back(buffer);
      return Status::kSuccess;
    };
    snp.get_status = [](efi::SimpleNetworkProtocol* self, uint32_t*, void** tx) EFIAPI {
      auto& completed = Of(self)->completed;
      *tx = completed.empty() ? nullptr : completed.front();
      if (!completed.empty()) completed.pop_front();
      return Status::kSuccess;
    };
    snp.receive = [](efi::SimpleNetworkProtocol* self, uint64_t* header_size, uint64_t* size, void* buffer,
                     efi::MacAddress*, efi::MacAddress*, uint16_t* protocol) EFIAPI {
      auto& arriving = Of(self)->arriving;
      if (arriving.empty()) return Status::kNotReady;
      const Bytes frame = arriving.front();
      arriving.pop_front();
      std::copy(frame.begin(), frame.end(), static_cast<uint8_t*>(buffer));
      *size = frame.size();
      if (header_size) *header_size = 14;
      if (protocol) *protocol = Get16(frame, 12);
      return Status::kSuccess;
    };
  }

  Status Send(Bytes& frame) {
    efi::MacAddress to{};
    std::copy_n(frame.begin(), 6, to.addr);
    uint16_t type = Get16(frame, 12);
    return snp.transmit(&snp, 14, frame.size(), frame.data(), nullptr, &to, &type);
  }

  std::optional<Bytes> Receive(uint16_t* type) {
    Bytes buffer(1600);
    uint64_t size = buffer.size();
    uint64_t header = 0;
    if (IsError(snp.receive(&snp, &header, &size, buffer.data(), nullptr, nullptr, type))) return std::nullopt;
    buffer.resize(size);
    return buffer;
  }

  void* Completed() {
    void* buffer = nullptr;
    snp.get_status(&snp, nullptr, &buffer);
    return buffer;
  }
};

static_assert(offsetof(FakeInterface, snp) == 0);

class PppoeFilter : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(InstallPppoeFilter(), Status::kSuccess);
    ASSERT_EQ(InstallProtocol(&interface_handle, &nic.snp), Status::kSuccess);
    record.ether_type = efi::KovaPppoeData::kEtherTypeSession;
    record.version_and_type = 0x11;
    std::copy(kClient.begin(), kClient.end(), record.client_mac);
    std::copy(kServer.begin(), kServer.end(), record.server_mac);
    record.session_id = static_cast<uint16_t>(kSession >> 8 | kSession << 8);
    record.ppp_protocol = efi::KovaPppoeData::kPppIp;
    ASSERT_EQ(InstallProtocol(&record_handle, &record), Status::kSuccess);
  }

  test::TestFirmware firmware;
  FakeInterface nic;
  efi::KovaPppoeData record{};
  efi::Handle interface_handle = nullptr;
  efi::Handle record_handle = nullptr;
};

TEST_F(PppoeFilter, WhileConnectedIpTravelsInSessionFramesAndArpIsAnsweredHere) {
  record.connected = 1;
  Bytes ip = Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(100));
  ASSERT_EQ(nic.Send(ip), Status::kSuccess);
  ASSERT_EQ(nic.sent.size(), 1u);
  EXPECT_EQ(nic.sent[0], SessionFrame(kSession, Ppp(0x0021, Ipv4(100)), true));
  EXPECT_EQ(nic.Completed(), ip.data()) << "the caller gets its own buffer back";

  Bytes arp = ArpRequest({10, 67, 0, 10}, {10, 67, 0, 1});
  ASSERT_EQ(nic.Send(arp), Status::kSuccess);
  EXPECT_EQ(nic.sent.size(), 1u) << "no ARP on the wire";
  EXPECT_EQ(nic.Completed(), arp.data());
  uint16_t type = 0;
  const auto answer = nic.Receive(&type);
  ASSERT_TRUE(answer);
  EXPECT_EQ(type, kEtherTypeArp);
  EXPECT_EQ(Bytes(answer->begin() + 6, answer->begin() + 12), Bytes(kServer.begin(), kServer.end()));

  Bytes oversized = Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(1500));
  ASSERT_EQ(nic.Send(oversized), Status::kSuccess);
  EXPECT_EQ(nic.sent.size(), 1u) << "nothing over 1492 bytes leaves";
  EXPECT_EQ(nic.Completed(), oversized.data());
  EXPECT_EQ(nic.Completed(), nullptr);

  nic.arriving.push_back(SessionFrame(kSession, Ppp(0x0021, Ipv4(80))));
  nic.arriving.push_back(SessionFrame(kSession, Ppp(0xC021, {9, 1, 0, 8, 0, 0, 0, 0})));
  EXPECT_EQ(nic.Receive(&type), Ethernet(kClient, kServer, kEtherTypeIpv4, Ipv4(80)));
  EXPECT_EQ(type, kEtherTypeIpv4);
  EXPECT_EQ(nic.Receive(&type), SessionFrame(kSession, Ppp(0xC021, {9, 1, 0, 8, 0, 0, 0, 0})));
  EXPECT_EQ(type, kEtherTypePppoeSession);

  // The client's own session frames pass as they are.
  Bytes echo = SessionFrame(kSession, Ppp(0xC021, {10, 1, 0, 8, 0, 0, 0, 0}), true);
  ASSERT_EQ(nic.Send(echo), Status::kSuccess);
  EXPECT_EQ(nic.sent.back(), echo);
}

TEST_F(PppoeFilter, WithoutASessionEverythingPassesUnchanged) {
  record.connected = 0;
  Bytes ip = Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(100));
  Bytes arp = ArpRequest({10, 67, 0, 10}, {10, 67, 0, 1});
  ASSERT_EQ(nic.Send(ip), Status::kSuccess);
  ASSERT_EQ(nic.Send(arp), Status::kSuccess);
  EXPECT_EQ(nic.sent, (std::vector<Bytes>{ip, arp}));
  EXPECT_EQ(nic.Completed(), ip.data());
  EXPECT_EQ(nic.Completed(), arp.data());
  const Bytes session = SessionFrame(kSession, Ppp(0x0021, Ipv4(80)));
  nic.arriving.push_back(session);
  uint16_t type = 0;
  EXPECT_EQ(nic.Receive(&type), session);
  EXPECT_EQ(type, kEtherTypePppoeSession);
}

TEST_F(PppoeFilter, ASessionOnOneInterfaceLeavesTheOthersAlone) {
  record.connected = 1;
  FakeInterface other;
  other.mode.current_address.addr[5] = 0x57;
  efi::Handle other_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&other_handle, &other.snp), Status::kSuccess);
  Bytes ip = Ethernet(kServer, kClient, kEtherTypeIpv4, Ipv4(100));
  ASSERT_EQ(other.Send(ip), Status::kSuccess);
  Bytes expected = ip;
  expected[11] = 0x57;  // the interface writes its own address
  EXPECT_EQ(other.sent, std::vector<Bytes>{expected});
  ASSERT_EQ(nic.Send(ip), Status::kSuccess);
  EXPECT_EQ(EtherTypeOf(nic.sent.at(0)), kEtherTypePppoeSession);
}

}  // namespace
}  // namespace kova::board
