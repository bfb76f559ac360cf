#pragma once
// PPP inside a PPPoE session, as the calling side: LCP, then PAP or CHAP-MD5 as the peer asks, then IPCP for the
// address and the DNS servers. Pure: PPP packets and 0.5 s ticks go in, PPP packets come out.
//
// Requests are sent again every 3 s, ten times at most; replies count only with the identifier of the request they
// answer; every phase ends on a result, on LCP leaving Opened, or at the session's deadline.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "update/net/net_random.h"
#include "update/net/net_types.h"

namespace kova::update {

inline constexpr uint16_t kPppIp = 0x0021;
inline constexpr uint16_t kPppIpcp = 0x8021;
inline constexpr uint16_t kPppLcp = 0xC021;
inline constexpr uint16_t kPppPap = 0xC023;
inline constexpr uint16_t kPppChap = 0xC223;
inline constexpr uint16_t kPppMru = 1492;
inline constexpr size_t kPppMaxCredential = 32;

inline constexpr int kTicksPerRestart = 6;  // 3 s of 0.5 s ticks
inline constexpr int kMaxRequests = 10;
inline constexpr int kSessionDeadlineTicks = 120;  // 60 s from the PADS to an open IPCP

// RFC 1661 numbering, shared by LCP and IPCP.
enum class PppState : uint8_t {
  kInitial = 0,
  kStarting = 1,
  kClosed = 2,
  kStopped = 3,
  kClosing = 4,
  kStopping = 5,
  kReqSent = 6,
  kAckRcvd = 7,
  kAckSent = 8,
  kOpened = 9,
};

enum class PppAuth : uint8_t { kNone = 0, kChap = 1, kPap = 2 };

enum class PppOutcome : uint8_t { kRunning, kUp, kLcpFailed, kPapFailed, kChapFailed, kIpcpFailed };

struct PppCredentials {
  std::string account;  // at most 32 characters each
  std::string password;
};

class PppLink {
 public:
  PppLink(PppCredentials credentials, RandomSource& random);

  // The session exists: LCP goes to Req-Sent and sends its Configure-Request.
  void Open();
  // One PPP payload from a session frame: the protocol field and the packet, LENGTH bytes of the frame.
  void Receive(ByteView payload);
  void Tick();
  // PPP payloads to send, protocol field first.
  std::vector<Bytes> TakeOutput();

  PppOutcome outcome() const { return outcome_; }
  PppState lcp_state() const { return lcp_.state; }
  PppState ipcp_state() const { return ipcp_.state; }
  PppAuth auth() const { return auth_; }
  bool authenticated() const { return authenticated_; }
  const Ipv4Address& local_address() const { return local_; }
  const Ipv4Address& peer_address() const { return peer_; }
  const Ipv4Address& primary_dns() const { return primary_dns_; }
  const Ipv4Address& secondary_dns() const { return secondary_dns_; }
  uint32_t magic_number() const { return magic_; }
  uint32_t discarded() const { return discarded_; }

 private:
  struct Packet {
    uint16_t protocol;
    uint8_t code;
    uint8_t id;
    ByteView data;   // behind the length field, held to it
    ByteView whole;  // from the code on
  };
  struct Restart {
    bool armed = false;
    int ticks = 0;
    int sends = 0;
    uint8_t id = 0;
  };
  struct Layer {
    PppState state = PppState::kInitial;
    Restart request;
  };
  enum class Check { kAck, kNakOrReject, kDrop };
  // What the configure exchange of LCP and IPCP needs of each: send our request, check the peer's, change state.
  struct LayerOperations {
    bool (PppLink::*send_request)();
    Check (PppLink::*check_request)(const Packet&);
    void (PppLink::*set_state)(PppState);
  };
  // The transitions on the peer's Configure-Request and on its Configure-Ack of our request, the same for both.
  void TakeConfigureRequest(const Layer& layer, const LayerOperations& operations, const Packet& packet);
  void TakeConfigureAck(Layer& layer, const LayerOperations& operations);
  // After a Nak or a Reject of our request, which was sent in `state`: a new request.
  void RequestAgain(PppState state, const LayerOperations& operations);
  // One tick of the layer's restart timer: at its end the request goes again.
  void TickRestart(Layer& layer, const LayerOperations& operations);
  // The peer's request dropped when malformed, or answered with the Nak or the Reject it earned (the Nak first);
  // kAck when nothing was found against it, with the Ack left to the caller.
  Check Refuse(uint16_t protocol, const Packet& request, bool well_formed, ByteView nak, ByteView reject);
  static const LayerOperations kLcpOperations;
  static const LayerOperations kIpcpOperations;

  void Send(uint16_t protocol, uint8_t code, uint8_t id, ByteView data);
  void SendCodeReject(const Packet& packet);
  void SendProtocolReject(uint16_t protocol, ByteView packet);
  uint8_t NextId() { return ++id_counter_; }
  bool Arm(Restart& restart);  // false when the requests are used up
  void Fail(PppOutcome outcome);
  bool Failed() const;
  size_t ReplyLimit() const;

  void Lcp(const Packet& packet);
  bool LcpSendRequest();
  Check LcpCheckRequest(const Packet& packet);
  bool LcpTakeNak(const Packet& packet);
  bool LcpTakeReject(const Packet& packet);
  void LcpSetState(PppState state);
  void LcpOpened();

  void Pap(const Packet& packet);
  void PapSendRequest();
  void Chap(const Packet& packet);
  void Authenticated();

  void Ipcp(const Packet& packet);
  bool IpcpSendRequest();
  Check IpcpCheckRequest(const Packet& packet);
  bool IpcpTakeNak(const Packet& packet);
  enum class Rejected { kNone, kAddress, kMalformed };
  Rejected IpcpTakeReject(const Packet& packet);
  void IpcpSetState(PppState state);

  PppCredentials credentials_;
  RandomSource& random_;
  std::vector<Bytes> output_;
  PppOutcome outcome_ = PppOutcome::kRunning;
  uint8_t id_counter_ = 0;
  int ticks_since_open_ = 0;
  bool opened_ = false;
  uint32_t discarded_ = 0;

  Layer lcp_;
  bool lcp_was_opened_ = false;
  bool send_mru_ = true;
  uint16_t mru_ = kPppMru;
  bool send_magic_ = true;
  uint32_t magic_ = 0;
  uint16_t peer_mru_ = kPppMru;
  PppAuth auth_ = PppAuth::kNone;

  Restart pap_;
  bool authenticated_ = false;
  bool chap_answered_ = false;
  uint8_t chap_id_ = 0;

  Layer ipcp_;
  bool want_primary_dns_ = true;
  bool want_secondary_dns_ = true;
  Ipv4Address local_ = kAnyAddress;
  Ipv4Address peer_ = kAnyAddress;
  Ipv4Address primary_dns_ = kAnyAddress;
  Ipv4Address secondary_dns_ = kAnyAddress;
};

}  // namespace kova::update
