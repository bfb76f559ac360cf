#include "update/net/pppoe_client.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/update/ppp_peer.h"

namespace kova::test {
namespace {

using update::MacAddress;
using update::PppoeClient;
using update::PppoeCode;
using update::PppoeResult;
using update::PppoeStage;
using update::PppoeTag;

const MacAddress kStation = {0x52, 0x54, 0, 0x12, 0x34, 0x56};
const MacAddress kServer = {0x52, 0x54, 0, 0, 0, 0x99};
const MacAddress kOtherServer = {0x52, 0x54, 0, 0, 0, 0x77};

Bytes Tag(PppoeTag type, const Bytes& value) {
  Bytes tag = {static_cast<uint8_t>(static_cast<uint16_t>(type) >> 8), static_cast<uint8_t>(type),
               static_cast<uint8_t>(value.size() >> 8), static_cast<uint8_t>(value.size())};
  return tag + value;
}

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes Le32(uint32_t value) {
  const ByteView bytes = BytesOf(value);
  return Bytes(bytes.begin(), bytes.end());
}

Bytes Frame(const MacAddress& from, uint16_t ether_type, PppoeCode code, uint16_t session, const Bytes& payload) {
  update::PppoeFrameBuilder frame(kStation, from, ether_type, code, session);
  frame.AddPayload(payload);
  return frame.Finish();
}

class PppoeClientTest : public ::testing::Test {
 protected:
  PppoeClientTest() : client_({kStation, "BIOS", {"user", "secret"}}, random_) {}

  std::vector<Bytes> Take() { return client_.TakeFrames(); }

  update::PppoeFrame Parse(const Bytes& bytes) {
    const auto frame = update::ParsePppoeFrame(bytes);
    EXPECT_TRUE(frame);
    return frame.value_or(update::PppoeFrame{});
  }

  Bytes Pado(const Bytes& tags, const MacAddress& from = kServer) {
    return Frame(from, update::kEtherTypeDiscovery, PppoeCode::kPado, 0, tags);
  }

  Bytes GoodPadoTags(const Bytes& cookie = {}) {
    Bytes tags = Tag(PppoeTag::kAcName, Text("ac1")) + Tag(PppoeTag::kServiceName, Text("BIOS")) +
                 Tag(PppoeTag::kHostUniq, Le32(client_.host_uniq()));
    if (!cookie.empty()) tags = tags + Tag(PppoeTag::kAcCookie, cookie);
    return tags;
  }

  Bytes Pads(uint16_t session, const std::string& service) {
    return Frame(kServer, update::kEtherTypeDiscovery, PppoeCode::kPads, session,
                 Tag(PppoeTag::kServiceName, Text(service)) + Tag(PppoeTag::kHostUniq, Le32(client_.host_uniq())));
  }

  void ToSession() {
    client_.StartDiscovery();
    client_.Receive(Pado(GoodPadoTags()));
    Take();
    client_.Receive(Pads(0x1234, "BIOS"));
    ASSERT_EQ(client_.stage(), PppoeStage::kSession);
  }

  CountingRandom random_;
  PppoeClient client_;
};

TEST_F(PppoeClientTest, WithoutAConcentratorSixPadisThenFailure) {
  client_.StartDiscovery();
  int padis = 0;
  for (int tick = 0; tick <= 6; ++tick) {
    for (const Bytes& bytes : Take()) {
      const auto frame = Parse(bytes);
      EXPECT_EQ(frame.destination, update::kBroadcastMac);
      EXPECT_EQ(frame.code, static_cast<uint8_t>(PppoeCode::kPadi));
      EXPECT_EQ(Bytes(frame.payload.begin(), frame.payload.end()),
                Tag(PppoeTag::kServiceName, Text("BIOS")) + Tag(PppoeTag::kHostUniq, Le32(padis + 1)));
      ++padis;
    }
    EXPECT_EQ(client_.result(), tick < 6 ? PppoeResult::kNone : PppoeResult::kEnded);
    if (tick < 6) client_.Tick();
  }
  EXPECT_EQ(padis, 6);
  EXPECT_EQ(client_.stage(), PppoeStage::kIdle);
}

TEST_F(PppoeClientTest, OnlyAMatchingOfferIsTaken) {
  client_.StartDiscovery();
  Take();
  const Bytes uniq = Le32(client_.host_uniq());
  const Bytes ignored[] = {
      Pado(Tag(PppoeTag::kServiceName, Text("BIOS")) + Tag(PppoeTag::kHostUniq, uniq)),  // no AC-Name
      Pado(Tag(PppoeTag::kAcName, Text("a")) + Tag(PppoeTag::kServiceName, Text("BIOS")) +
           Tag(PppoeTag::kHostUniq, Le32(99))),
      Pado(Tag(PppoeTag::kAcName, Text("a")) + Tag(PppoeTag::kServiceName, Text("ISP")) +
           Tag(PppoeTag::kHostUniq, uniq)),
      Pado(Tag(PppoeTag::kAcName, Text("a")) + Tag(PppoeTag::kServiceName, Text("BIOS")) +
           Tag(PppoeTag::kHostUniq, Bytes{1, 0, 0})),
      Pado(GoodPadoTags() + Tag(PppoeTag::kGenericError, {})),
      Pado(GoodPadoTags() + Bytes{0x01, 0x04, 0x00, 0x09, 1}),  // a tag running past LENGTH
      Pado(GoodPadoTags() + Bytes{0, 0, 0, 1, 0}),              // End-Of-List with a length
  };
  for (const Bytes& pado : ignored) {
    client_.Receive(pado);
    EXPECT_EQ(client_.stage(), PppoeStage::kPadiSent);
    EXPECT_TRUE(Take().empty());
  }

  const Bytes cookie(1400, 0xC5);
  client_.Receive(Pado(GoodPadoTags(cookie)));
  EXPECT_EQ(client_.stage(), PppoeStage::kPadrSent);
  const auto padr = Take();
  ASSERT_EQ(padr.size(), 1u);
  const auto frame = Parse(padr[0]);
  EXPECT_EQ(frame.destination, kServer);
  EXPECT_EQ(Bytes(frame.payload.begin(), frame.payload.end()), Tag(PppoeTag::kServiceName, Text("BIOS")) +
                                                                   Tag(PppoeTag::kHostUniq, Le32(client_.host_uniq())) +
                                                                   Tag(PppoeTag::kAcCookie, cookie));

  // A second concentrator is too late, and its PADS would come from the wrong address.
  client_.Receive(Pado(GoodPadoTags(), kOtherServer));
  EXPECT_TRUE(Take().empty());
}

TEST_F(PppoeClientTest, AConfirmationForAnotherServiceIsTerminated) {
  client_.StartDiscovery();
  client_.Receive(Pado(GoodPadoTags()));
  Take();
  client_.Receive(Frame(kServer, update::kEtherTypeDiscovery, PppoeCode::kPads, 0x0042,
                        Tag(PppoeTag::kServiceNameError, {}) + Tag(PppoeTag::kHostUniq, Le32(client_.host_uniq()))));
  EXPECT_EQ(client_.stage(), PppoeStage::kPadrSent);
  client_.Receive(Pads(0x0042, "OTHER"));
  const auto padt = Take();
  ASSERT_EQ(padt.size(), 1u);
  const auto frame = Parse(padt[0]);
  EXPECT_EQ(frame.code, static_cast<uint8_t>(PppoeCode::kPadt));
  EXPECT_EQ(frame.session_id, 0x0042);
  EXPECT_EQ(client_.result(), PppoeResult::kEnded);
  EXPECT_EQ(client_.stage(), PppoeStage::kIdle);
}

TEST_F(PppoeClientTest, TheSessionCarriesPppAndEndsOnTheServersPadt) {
  ToSession();
  const auto lcp = Take();
  ASSERT_EQ(lcp.size(), 1u);
  const auto frame = Parse(lcp[0]);
  EXPECT_EQ(frame.ether_type, update::kEtherTypeSession);
  EXPECT_EQ(frame.session_id, 0x1234);
  EXPECT_EQ(ReadPpp(Bytes(frame.payload.begin(), frame.payload.end())).protocol, update::kPppLcp);

  const Bytes request = Ppp(update::kPppLcp, 1, 1, {});
  client_.Receive(Frame(kOtherServer, update::kEtherTypeSession, PppoeCode::kSession, 0x1234, request));
  client_.Receive(Frame(kServer, update::kEtherTypeSession, PppoeCode::kSession, 0x1235, request));
  EXPECT_TRUE(Take().empty());
  client_.Receive(Frame(kServer, update::kEtherTypeSession, PppoeCode::kSession, 0x1234, request));
  EXPECT_EQ(Take().size(), 1u);
  EXPECT_EQ(client_.session_frames(), 1u);

  client_.Receive(Frame(kOtherServer, update::kEtherTypeDiscovery, PppoeCode::kPadt, 0x1234, {}));
  EXPECT_EQ(client_.stage(), PppoeStage::kSession);
  EXPECT_TRUE(client_.link().holds_password());
  client_.Receive(Frame(kServer, update::kEtherTypeDiscovery, PppoeCode::kPadt, 0x1234, {}));
  EXPECT_EQ(client_.stage(), PppoeStage::kEnded);
  EXPECT_EQ(client_.result(), PppoeResult::kEnded);
  EXPECT_FALSE(client_.link().holds_password()) << "the session that needed it is over";
}

TEST_F(PppoeClientTest, TerminatingASessionSendsAPadt) {
  ToSession();
  Take();
  EXPECT_TRUE(client_.link().holds_password());
  client_.Terminate();
  EXPECT_FALSE(client_.link().holds_password()) << "the link's copy, the only one, is overwritten";
  const auto padt = Take();
  ASSERT_EQ(padt.size(), 1u);
  const auto frame = Parse(padt[0]);
  EXPECT_EQ(frame.code, static_cast<uint8_t>(PppoeCode::kPadt));
  EXPECT_EQ(frame.session_id, 0x1234);
  EXPECT_EQ(frame.destination, kServer);
  EXPECT_EQ(client_.stage(), PppoeStage::kIdle);
}

}  // namespace
}  // namespace kova::test
