#include "update/net/net_trace.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/update/ppp_peer.h"
#include "update/net/pppoe_client.h"

namespace kova::test {
namespace {

std::vector<std::string> Lines;

void Capture(std::string_view line) { Lines.emplace_back(line); }

class NetTraceTest : public ::testing::Test {
 protected:
  NetTraceTest() {
    Lines.clear();
    update::SetNetTraceSink(Capture);
  }
  ~NetTraceTest() override { update::SetNetTraceSink(nullptr); }
};

TEST_F(NetTraceTest, LinesEndWithTheStatusOrTheOverflowMark) {
  update::NetTraceStatus(Status::kTimeout, "UDPReceive");
  update::NetTraceStatus(Status::kSuccess, "%s", std::string(3000, 'x').c_str());
  update::NetTraceStatus(Status::kSuccess, "%s", std::string(update::kTraceBufferSize - 5, 'y').c_str());
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0], "UDPReceive = Time out\n");
  for (const std::string& line : {Lines[1], Lines[2]}) {
    EXPECT_EQ(line.size(), update::kTraceBufferSize - 1);
    EXPECT_TRUE(line.ends_with("... DEBUG BUFFER OVERFLOW!!!\n"));
  }
}

TEST_F(NetTraceTest, StatusesAreNamedAsTheFirmwarePrintsThem) {
  const struct {
    Status status;
    const char* name;
  } cases[] = {
      {Status::kSuccess, "Success"},
      {static_cast<Status>(1), "Warning Unknown Glyph"},  // what a DNS reply that answers nothing gives
      {Status::kWarnDeleteFailure, "Warning Delete Failure"},
      {Status::kTimeout, "Time out"},
      {Status::kCrcError, "CRC Error"},
      {Status::kInvalidLanguage, "Invalid Language"},
      {Status::kIpAddressConflict, "IP Address Conflict"},
      {Status::kConnectionFin, "Connection FIN"},
  };
  for (const auto& c : cases) {
    Lines.clear();
    update::NetTraceStatus(c.status, "step");
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0], std::string("step = ") + c.name + "\n");
  }
}

// A whole session with a concentrator that plays by the rules: discovery, LCP, the peer's choice of
// authentication, IPCP. No line of the trace may hold the password.
TEST_F(NetTraceTest, ASessionComesUpAndThePasswordStaysOutOfTheTrace) {
  for (const Bytes& auth : {Bytes{3, 4, 0xC0, 0x23}, Bytes{3, 5, 0xC2, 0x23, 5}}) {
    Lines.clear();
    const update::MacAddress station = {2, 0, 0, 0, 0, 1};
    const update::MacAddress server = {2, 0, 0, 0, 0, 2};
    CountingRandom random;
    update::PppoeClient client({station, "BIOS", {"user", "Pa55-word"}}, random);
    auto frame = [&](update::PppoeCode code, uint16_t type, uint16_t session, const Bytes& payload) {
      update::PppoeFrameBuilder builder(station, server, type, code, session);
      builder.AddPayload(payload);
      return builder.Finish();
    };
    auto uniq = [&] {
      const uint32_t value = client.host_uniq();
      return Bytes{0x01,
                   0x03,
                   0,
                   4,
                   static_cast<uint8_t>(value),
                   static_cast<uint8_t>(value >> 8),
                   static_cast<uint8_t>(value >> 16),
                   static_cast<uint8_t>(value >> 24)};
    };
    const Bytes service = {0x01, 0x01, 0, 4, 'B', 'I', 'O', 'S'};
    const Bytes ac_name = {0x01, 0x02, 0, 2, 'a', 'c'};

    client.StartDiscovery();
    client.Receive(frame(update::PppoeCode::kPado, update::kEtherTypeDiscovery, 0, service + ac_name + uniq()));
    client.TakeFrames();
    client.Receive(frame(update::PppoeCode::kPads, update::kEtherTypeDiscovery, 7, service + uniq()));
    ASSERT_EQ(client.stage(), update::PppoeStage::kSession);

    // Plays the peer until the link is up: it acknowledges every request and answers authentication.
    auto session = [&](const Bytes& ppp) {
      client.Receive(frame(update::PppoeCode::kSession, update::kEtherTypeSession, 7, ppp));
    };
    session(Ppp(update::kPppLcp, 1, 1, auth));
    bool peer_ipcp_sent = false;
    for (int round = 0; round < 10 && !client.up(); ++round) {
      if (client.link().authenticated() && !peer_ipcp_sent) {
        session(Ppp(update::kPppIpcp, 1, 9, {3, 6, 10, 0, 0, 1}));
        peer_ipcp_sent = true;
      }
      for (const Bytes& out : client.TakeFrames()) {
        const PppPacket packet = ReadPpp(Bytes(out.begin() + 20, out.end()));
        if (packet.code == 1 && packet.protocol != update::kPppPap) {
          session(Ppp(packet.protocol, 2, packet.id, packet.data));
        } else if (packet.protocol == update::kPppPap) {
          session(Ppp(update::kPppPap, 2, packet.id, {0}));
        }
      }
      if (client.link().lcp_state() == update::PppState::kOpened && client.link().auth() == update::PppAuth::kChap &&
          !client.link().authenticated()) {
        session(Ppp(update::kPppChap, 1, 5, {4, 1, 2, 3, 4}));
        session(Ppp(update::kPppChap, 3, 5, {}));
      }
    }
    EXPECT_TRUE(client.up());
    EXPECT_FALSE(Lines.empty());
    for (const std::string& line : Lines) EXPECT_EQ(line.find("Pa55-word"), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kova::test
