#include "update/net/ppp_link.h"

#include <gtest/gtest.h>

#include "tests/update/ppp_peer.h"
#include "update/net/md5.h"

namespace kova::test {
namespace {

using update::kPppChap;
using update::kPppIpcp;
using update::kPppLcp;
using update::kPppPap;
using update::PppAuth;
using update::PppLink;
using update::PppOutcome;
using update::PppState;

const Bytes kPapOption = {3, 4, 0xC0, 0x23};
const Bytes kChapOption = {3, 5, 0xC2, 0x23, 5};

class PppLinkTest : public ::testing::Test {
 protected:
  PppLinkTest() : link_({"user", "secret"}, random_) {}

  // LCP up in both directions, with the peer asking for `auth`; returns what the link sent on opening.
  std::vector<PppPacket> OpenLcp(const Bytes& auth) {
    link_.Open();
    const auto request = Sent(link_);
    EXPECT_EQ(request.size(), 1u);
    EXPECT_EQ(request.at(0).data, (Bytes{1, 4, 0x05, 0xD4, 5, 6} + Be32(link_.magic_number())));
    link_.Receive(Ppp(kPppLcp, 1, 0x40, Bytes{1, 4, 0x05, 0xD4} + auth + Bytes{5, 6, 9, 9, 9, 9}));
    EXPECT_EQ(Sent(link_).at(0).code, 2);
    link_.Receive(Ppp(kPppLcp, 2, request[0].id, request[0].data));
    EXPECT_EQ(link_.lcp_state(), PppState::kOpened);
    return Sent(link_);
  }

  // Authenticated by PAP; returns the IPCP request that follows.
  PppPacket PastPap() {
    const auto pap = OpenLcp(kPapOption);
    link_.Receive(Ppp(kPppPap, 2, pap.at(0).id, {0}));
    return Sent(link_).at(0);
  }

  CountingRandom random_;
  PppLink link_;
};

TEST_F(PppLinkTest, PapThenIpcpBringsTheLinkUp) {
  const auto pap = OpenLcp(kPapOption);
  ASSERT_EQ(pap.size(), 1u);
  EXPECT_EQ(link_.auth(), PppAuth::kPap);
  EXPECT_EQ(pap[0], (PppPacket{kPppPap, 1, pap[0].id, {4, 'u', 's', 'e', 'r', 6, 's', 'e', 'c', 'r', 'e', 't'}}));

  link_.Receive(Ppp(kPppPap, 2, pap[0].id, {0}));
  const auto ipcp = Sent(link_);
  ASSERT_EQ(ipcp.size(), 1u);
  EXPECT_EQ(ipcp[0].data, (Bytes{3, 6, 0, 0, 0, 0, 129, 6, 0, 0, 0, 0, 131, 6, 0, 0, 0, 0}));

  // The peer names its own address in its request; ours comes in its Nak.
  link_.Receive(Ppp(kPppIpcp, 1, 0x50, {3, 6, 10, 67, 0, 1}));
  EXPECT_EQ(Sent(link_).at(0).code, 2);
  EXPECT_EQ(link_.peer_address(), (update::Ipv4Address{10, 67, 0, 1}));
  EXPECT_EQ(link_.local_address(), update::kAnyAddress);
  link_.Receive(Ppp(kPppIpcp, 3, ipcp[0].id, {3, 6, 10, 67, 0, 10, 129, 6, 10, 67, 0, 1, 131, 6, 10, 67, 0, 2}));
  const auto again = Sent(link_);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].data, (Bytes{3, 6, 10, 67, 0, 10, 129, 6, 10, 67, 0, 1, 131, 6, 10, 67, 0, 2}));
  EXPECT_EQ(link_.outcome(), PppOutcome::kRunning);
  link_.Receive(Ppp(kPppIpcp, 2, again[0].id, again[0].data));
  EXPECT_EQ(link_.outcome(), PppOutcome::kUp);
  EXPECT_EQ(link_.local_address(), (update::Ipv4Address{10, 67, 0, 10}));
  EXPECT_EQ(link_.primary_dns(), (update::Ipv4Address{10, 67, 0, 1}));
  EXPECT_TRUE(link_.holds_password()) << "a link that runs keeps it, for the peer may ask again";
}

TEST_F(PppLinkTest, ChapAnswersWithMd5AndASecondSuccessChangesNothing) {
  EXPECT_TRUE(OpenLcp(kChapOption).empty());
  for (const Bytes& value : {Bytes(16, 0xA5), Bytes(8, 0x3C)}) {
    link_.Receive(Ppp(kPppChap, 1, 7, Bytes{static_cast<uint8_t>(value.size())} + value + Bytes{'s', 'r', 'v'}));
    const auto response = Sent(link_);
    ASSERT_EQ(response.size(), 1u);
    const Bytes input = Bytes{7, 's', 'e', 'c', 'r', 'e', 't'} + value;
    const auto digest = update::Md5Of(input);
    EXPECT_EQ(response[0],
              (PppPacket{kPppChap, 2, 7, Bytes{16} + Bytes(digest.begin(), digest.end()) + Bytes{'u', 's', 'e', 'r'}}));
  }
  link_.Receive(Ppp(kPppChap, 3, 6, {}));  // another identifier
  EXPECT_FALSE(link_.authenticated());
  link_.Receive(Ppp(kPppChap, 3, 7, {}));
  EXPECT_TRUE(link_.authenticated());
  const auto ipcp = Sent(link_);
  ASSERT_EQ(ipcp.size(), 1u);
  EXPECT_EQ(ipcp[0].protocol, kPppIpcp);
  link_.Receive(Ppp(kPppIpcp, 1, 0x51, {3, 6, 10, 67, 0, 1}));
  EXPECT_EQ(link_.ipcp_state(), PppState::kAckSent);
  Sent(link_);
  link_.Receive(Ppp(kPppChap, 3, 7, {}));
  EXPECT_TRUE(Sent(link_).empty());
  EXPECT_EQ(link_.ipcp_state(), PppState::kAckSent);
}

TEST_F(PppLinkTest, RefusedCredentialsEndTheLink) {
  const auto pap = OpenLcp(kPapOption);
  link_.Receive(Ppp(kPppPap, 3, pap.at(0).id, {0}));
  EXPECT_EQ(link_.outcome(), PppOutcome::kPapFailed);
  EXPECT_FALSE(link_.holds_password()) << "a link that ended needs it no more";

  CountingRandom random;
  PppLink chap({"user", "wrong"}, random);
  chap.Open();
  const auto request = Sent(chap);
  chap.Receive(Ppp(kPppLcp, 1, 1, kChapOption));
  chap.Receive(Ppp(kPppLcp, 2, request.at(0).id, request.at(0).data));
  chap.Receive(Ppp(kPppChap, 1, 9, {1, 0x42}));
  chap.Receive(Ppp(kPppChap, 4, 9, {}));
  EXPECT_EQ(chap.outcome(), PppOutcome::kChapFailed);
  EXPECT_FALSE(chap.holds_password());
}

TEST_F(PppLinkTest, RequestsAreSentAgainEveryThreeSecondsTenTimes) {
  link_.Open();
  const uint8_t first = Sent(link_).at(0).id;
  for (int tick = 0; tick < update::kTicksPerRestart - 1; ++tick) link_.Tick();
  EXPECT_TRUE(Sent(link_).empty());
  link_.Tick();
  const auto second = Sent(link_);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_NE(second[0].id, first);

  // An answer to the lost request no longer counts.
  link_.Receive(Ppp(kPppLcp, 2, first, second[0].data));
  EXPECT_EQ(link_.lcp_state(), PppState::kReqSent);
  link_.Receive(Ppp(kPppLcp, 2, second[0].id, second[0].data));
  EXPECT_EQ(link_.lcp_state(), PppState::kAckRcvd);

  CountingRandom random;
  PppLink silent({"user", "secret"}, random);
  silent.Open();
  int sent = static_cast<int>(Sent(silent).size());
  for (int tick = 0; tick < 100 && silent.outcome() == PppOutcome::kRunning; ++tick) {
    silent.Tick();
    sent += static_cast<int>(Sent(silent).size());
  }
  EXPECT_EQ(sent, update::kMaxRequests);
  EXPECT_EQ(silent.outcome(), PppOutcome::kLcpFailed);
}

TEST_F(PppLinkTest, AnsweringThePeersOptions) {
  link_.Open();
  Sent(link_);
  const Bytes own_magic = Bytes{5, 6} + Be32(link_.magic_number());
  const Bytes quality = {4, 8, 0xC0, 0x25, 0, 0, 0, 0};
  const struct {
    const char* what;
    Bytes options;
    uint8_t code;
    Bytes reply;  // empty: the request itself
  } cases[] = {
      {"CHAP with MD5", kChapOption, 2, {}},
      {"PAP", kPapOption, 2, {}},
      {"EAP", {3, 4, 0xC2, 0x27}, 3, {3, 4, 0xC0, 0x23}},
      {"CHAP with another algorithm", {3, 5, 0xC2, 0x23, 0x80}, 3, {3, 5, 0xC2, 0x23, 5}},
      {"quality protocol", quality, 4, quality},
      {"a Nak goes before a Reject", quality + Bytes{3, 4, 0xC2, 0x27}, 3, {3, 4, 0xC0, 0x23}},
      {"our own magic number", own_magic, 3, Bytes{5, 6} + Be32(link_.magic_number() + 0x01010101)},
      {"compression and ACCM", {7, 2, 8, 2, 2, 6, 0, 0, 0, 0}, 2, {}},
  };
  for (const auto& c : cases) {
    link_.Receive(Ppp(kPppLcp, 1, 0x33, c.options));
    const auto reply = Sent(link_);
    ASSERT_EQ(reply.size(), 1u) << c.what;
    EXPECT_EQ(reply[0].code, c.code) << c.what;
    EXPECT_EQ(reply[0].id, 0x33) << c.what;
    EXPECT_EQ(reply[0].data, c.reply.empty() ? c.options : c.reply) << c.what;
  }
}

TEST_F(PppLinkTest, MalformedPacketsAreDroppedWithoutAReply) {
  link_.Open();
  Sent(link_);
  const Bytes cases[] = {
      Ppp(kPppLcp, 1, 1, {1, 0}),                  // an option of length 0 would never end the walk
      Ppp(kPppLcp, 1, 1, {1, 4, 5}),               // runs past the packet
      Ppp(kPppLcp, 1, 1, {1, 3, 5}),               // MRU of the wrong length
      Ppp(kPppLcp, 1, 1, {3, 2}),                  // authentication without a protocol
      {0xC0, 0x21, 9, 1, 0x05, 0xDC, 0, 0, 0, 0},  // Echo-Request longer than its frame
      {0xC0, 0x21, 1},                             // cut header
  };
  for (const Bytes& packet : cases) {
    link_.Receive(packet);
    EXPECT_TRUE(Sent(link_).empty());
    EXPECT_EQ(link_.lcp_state(), PppState::kReqSent);
  }
}

TEST_F(PppLinkTest, RejectsAndEchoesInOpened) {
  OpenLcp(kPapOption);
  link_.Receive(Bytes{0x00, 0x57, 0x60, 0, 0, 0});
  auto reply = Sent(link_);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].code, 8);
  EXPECT_EQ(reply[0].data, (Bytes{0x00, 0x57, 0x60, 0, 0, 0}));

  link_.Receive(Ppp(kPppLcp, 9, 0x21, Be32(0x99999999) + Bytes{1, 2, 3}));
  reply = Sent(link_);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0], (PppPacket{kPppLcp, 10, 0x21, Be32(link_.magic_number()) + Bytes{1, 2, 3}}));

  // A Protocol-Reject is never answered, and a Code-Reject of an unknown code changes nothing.
  link_.Receive(Ppp(kPppLcp, 8, 0x22, {0x80, 0x57, 1, 1, 0, 4}));
  link_.Receive(Ppp(kPppLcp, 7, 0x23, {12, 1, 0, 4}));
  EXPECT_TRUE(Sent(link_).empty());
  EXPECT_EQ(link_.lcp_state(), PppState::kOpened);

  // Unknown codes are rejected within the peer's MRU.
  link_.Receive(Ppp(kPppLcp, 200, 0x24, Bytes(1400, 7)));
  reply = Sent(link_);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].code, 7);
  EXPECT_LE(reply[0].data.size() + 4, update::kPppMru);

  link_.Receive(Ppp(kPppLcp, 7, 0x25, {9, 1, 0, 8}));
  reply = Sent(link_);
  ASSERT_EQ(reply.size(), 1u);
  EXPECT_EQ(reply[0].code, 5);
  EXPECT_EQ(link_.lcp_state(), PppState::kStopping);
  EXPECT_EQ(link_.outcome(), PppOutcome::kLcpFailed);
}

TEST_F(PppLinkTest, IpcpRejects) {
  const PppPacket first = PastPap();
  link_.Receive(Ppp(kPppIpcp, 4, first.id, {129, 6, 0, 0, 0, 0, 131, 6, 0, 0, 0, 0}));
  const auto again = Sent(link_);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(again[0].data, (Bytes{3, 6, 0, 0, 0, 0}));

  link_.Receive(Ppp(kPppIpcp, 1, 0x60, {2, 6, 0, 0x2D, 0x0F, 1, 131, 6, 0, 0, 0, 0}));
  const auto reject = Sent(link_);
  ASSERT_EQ(reject.size(), 1u);
  EXPECT_EQ(reject[0], (PppPacket{kPppIpcp, 4, 0x60, {2, 6, 0, 0x2D, 0x0F, 1, 131, 6, 0, 0, 0, 0}}));

  link_.Receive(Ppp(kPppIpcp, 4, again[0].id, {3, 6, 0, 0, 0, 0}));
  EXPECT_EQ(link_.ipcp_state(), PppState::kStopped);
  EXPECT_EQ(link_.lcp_state(), PppState::kStopped);
  EXPECT_EQ(link_.outcome(), PppOutcome::kIpcpFailed);
}

TEST_F(PppLinkTest, AnOpenIpcpWhoseAddressIsRejectedTerminatesFirst) {
  const PppPacket request = PastPap();
  link_.Receive(Ppp(kPppIpcp, 1, 0x61, {3, 6, 10, 67, 0, 1}));
  EXPECT_EQ(Sent(link_).at(0).code, 2);
  link_.Receive(Ppp(kPppIpcp, 2, request.id, request.data));
  ASSERT_EQ(link_.ipcp_state(), PppState::kOpened);

  link_.Receive(Ppp(kPppIpcp, 4, request.id, {3, 6, 0, 0, 0, 0}));
  const auto terminate = Sent(link_);
  ASSERT_EQ(terminate.size(), 1u);
  EXPECT_EQ(terminate[0].protocol, kPppIpcp);
  EXPECT_EQ(terminate[0].code, 5);
  EXPECT_EQ(link_.ipcp_state(), PppState::kStopping);
  EXPECT_EQ(link_.lcp_state(), PppState::kOpened);

  link_.Receive(Ppp(kPppIpcp, 6, terminate[0].id, {}));
  EXPECT_EQ(link_.ipcp_state(), PppState::kStopped);
  EXPECT_EQ(link_.lcp_state(), PppState::kStopped);
  EXPECT_EQ(link_.outcome(), PppOutcome::kIpcpFailed);
}

TEST_F(PppLinkTest, APeerThatNeverAnswersIpcpMeetsTheDeadline) {
  PastPap();
  for (int tick = 0; tick < update::kSessionDeadlineTicks && link_.outcome() == PppOutcome::kRunning; ++tick) {
    link_.Tick();
  }
  EXPECT_EQ(link_.outcome(), PppOutcome::kIpcpFailed);
}

TEST_F(PppLinkTest, TheNextRequestFollowsThePeersNakAndReject) {
  link_.Open();
  const auto first = Sent(link_).at(0);
  // In Req-Sent: a Nak of our MRU is adopted and the request goes out again at once.
  link_.Receive(Ppp(kPppLcp, 3, first.id, {1, 4, 0x05, 0x78}));
  const auto naked = Sent(link_);
  ASSERT_EQ(naked.size(), 1u);
  EXPECT_EQ(naked[0].code, 1);
  EXPECT_NE(naked[0].id, first.id);
  EXPECT_EQ(naked[0].data, (Bytes{1, 4, 0x05, 0x78, 5, 6} + Be32(link_.magic_number())));
  EXPECT_EQ(link_.lcp_state(), PppState::kReqSent);

  // The peer acknowledged ours, then rejects a later request's magic number: the next one leaves it out.
  link_.Receive(Ppp(kPppLcp, 1, 0x41, {}));
  EXPECT_EQ(Sent(link_).at(0).code, 2);
  EXPECT_EQ(link_.lcp_state(), PppState::kAckSent);
  link_.Receive(Ppp(kPppLcp, 4, naked[0].id, Bytes{5, 6} + Be32(link_.magic_number())));
  const auto rejected = Sent(link_);
  ASSERT_EQ(rejected.size(), 1u);
  EXPECT_EQ(rejected[0].data, (Bytes{1, 4, 0x05, 0x78}));
  EXPECT_EQ(link_.lcp_state(), PppState::kAckSent);
  link_.Receive(Ppp(kPppLcp, 2, rejected[0].id, rejected[0].data));
  EXPECT_EQ(link_.lcp_state(), PppState::kOpened);
}

TEST_F(PppLinkTest, WithoutAuthenticationIpcpStartsWhenLcpOpens) {
  const auto opened = OpenLcp({});
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(link_.auth(), PppAuth::kNone);
  EXPECT_EQ(opened[0].protocol, kPppIpcp);
  EXPECT_EQ(link_.ipcp_state(), PppState::kReqSent);
  link_.Receive(Ppp(kPppIpcp, 1, 0x52, {3, 6, 10, 67, 0, 1}));
  EXPECT_EQ(Sent(link_).at(0).code, 2);
  link_.Receive(Ppp(kPppIpcp, 2, opened[0].id, opened[0].data));
  EXPECT_EQ(link_.outcome(), PppOutcome::kUp);
}

}  // namespace
}  // namespace kova::test
