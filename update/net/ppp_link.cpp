#include "update/net/ppp_link.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "update/net/md5.h"
#include "update/net/net_trace.h"

namespace kova::update {
namespace {

enum Code : uint8_t {
  kConfigureRequest = 1,
  kConfigureAck = 2,
  kConfigureNak = 3,
  kConfigureReject = 4,
  kTerminateRequest = 5,
  kTerminateAck = 6,
  kCodeReject = 7,
  kProtocolReject = 8,
  kEchoRequest = 9,
  kEchoReply = 10,
  kDiscardRequest = 11,
};

enum LcpOption : uint8_t {
  kMru = 1,
  kAccm = 2,
  kAuthProtocol = 3,
  kMagicNumber = 5,
  kProtocolCompression = 7,
  kAddressCompression = 8,
  kFcsAlternatives = 9,
};

enum IpcpOption : uint8_t { kIpAddress = 3, kPrimaryDns = 129, kSecondaryDns = 131 };

enum PapCode : uint8_t { kPapRequest = 1, kPapAck = 2, kPapNak = 3 };
enum ChapCode : uint8_t { kChallenge = 1, kResponse = 2, kSuccess = 3, kFailure = 4 };

constexpr uint8_t kChapMd5 = 5;
constexpr uint16_t kMinimumMru = 64;

struct Option {
  uint8_t type;
  ByteView value;
  ByteView whole;
};

// Visits each option; false when one is shorter than its own header, overruns the packet, or the visitor finds its
// length wrong for its type. The whole packet is then dropped.
template <typename Visit>
bool WalkOptions(ByteView data, Visit&& visit) {
  ByteReader reader(data);
  while (!reader.empty()) {
    const size_t start = reader.position();
    const auto type = reader.Read<uint8_t>();
    const auto length = reader.Read<uint8_t>();
    if (!type || !length || *length < 2) return false;
    const auto value = reader.ReadBytes(*length - 2u);
    if (!value) return false;
    if (!visit(Option{*type, *value, data.subspan(start, *length)})) return false;
  }
  return true;
}

uint16_t BigEndian16(ByteView bytes) { return static_cast<uint16_t>(bytes[0] << 8 | bytes[1]); }

uint32_t BigEndian32(ByteView bytes) {
  return static_cast<uint32_t>(bytes[0]) << 24 | static_cast<uint32_t>(bytes[1]) << 16 |
         static_cast<uint32_t>(bytes[2]) << 8 | bytes[3];
}

void PutBigEndian16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void PutBigEndian32(Bytes& out, uint32_t value) {
  PutBigEndian16(out, static_cast<uint16_t>(value >> 16));
  PutBigEndian16(out, static_cast<uint16_t>(value));
}

Ipv4Address AddressOf(ByteView bytes) { return {bytes[0], bytes[1], bytes[2], bytes[3]}; }

void PutOption(Bytes& out, uint8_t type, const Ipv4Address& address) {
  out.push_back(type);
  out.push_back(6);
  out.insert(out.end(), address.begin(), address.end());
}

// A reply buffer that never grows beyond what the peer can receive.
class BoundedBuffer {
 public:
  explicit BoundedBuffer(size_t limit) : limit_(limit) {}
  void Append(ByteView bytes) {
    if (bytes_.size() + bytes.size() <= limit_) bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  bool empty() const { return bytes_.empty(); }
  ByteView view() const { return bytes_; }

 private:
  size_t limit_;
  Bytes bytes_;
};

}  // namespace

PppLink::PppLink(PppCredentials credentials, RandomSource& random)
    : credentials_(std::move(credentials)), random_(random) {
  if (credentials_.account.size() > kPppMaxCredential) credentials_.account.resize(kPppMaxCredential);
  if (credentials_.password.size() > kPppMaxCredential) credentials_.password.resize(kPppMaxCredential);
}

std::vector<Bytes> PppLink::TakeOutput() { return std::exchange(output_, {}); }

size_t PppLink::ReplyLimit() const { return std::clamp<size_t>(peer_mru_, kMinimumMru, kPppMru); }

void PppLink::Send(uint16_t protocol, uint8_t code, uint8_t id, ByteView data) {
  data = data.first(std::min(data.size(), ReplyLimit() - 4));
  Bytes out;
  out.reserve(6 + data.size());
  PutBigEndian16(out, protocol);
  out.push_back(code);
  out.push_back(id);
  PutBigEndian16(out, static_cast<uint16_t>(4 + data.size()));
  out.insert(out.end(), data.begin(), data.end());
  output_.push_back(std::move(out));
}

void PppLink::SendCodeReject(const Packet& packet) { Send(packet.protocol, kCodeReject, NextId(), packet.whole); }

void PppLink::SendProtocolReject(uint16_t protocol, ByteView packet) {
  Bytes data;
  PutBigEndian16(data, protocol);
  data.insert(data.end(), packet.begin(), packet.end());
  Send(kPppLcp, kProtocolReject, NextId(), data);
}

PppLink::Check PppLink::Refuse(uint16_t protocol, const Packet& request, bool well_formed, ByteView nak,
                               ByteView reject) {
  if (!well_formed) {
    ++discarded_;
    return Check::kDrop;
  }
  if (!nak.empty()) {
    Send(protocol, kConfigureNak, request.id, nak);
    return Check::kNakOrReject;
  }
  if (!reject.empty()) {
    Send(protocol, kConfigureReject, request.id, reject);
    return Check::kNakOrReject;
  }
  return Check::kAck;
}

bool PppLink::Arm(Restart& restart) {
  if (restart.sends >= kMaxRequests) return false;
  ++restart.sends;
  restart.armed = true;
  restart.ticks = kTicksPerRestart;
  restart.id = NextId();
  return true;
}

void PppLink::Fail(PppOutcome outcome) {
  if (outcome_ == PppOutcome::kRunning || outcome_ == PppOutcome::kUp) {
    NetTraceStatus(Status::kAborted, "PPP link failed, phase outcome %u", static_cast<unsigned>(outcome));
    outcome_ = outcome;
  }
  lcp_.request.armed = false;
  pap_.armed = false;
  ipcp_.request.armed = false;
}

bool PppLink::Failed() const { return outcome_ != PppOutcome::kRunning && outcome_ != PppOutcome::kUp; }

void PppLink::Open() {
  if (opened_) return;
  opened_ = true;
  LcpSetState(PppState::kReqSent);
  LcpSendRequest();
}

void PppLink::Receive(ByteView payload) {
  if (Failed()) return;
  ByteReader reader(payload);
  const auto first = reader.Read<uint8_t>();
  if (!first) return;
  uint16_t protocol = *first;
  // A protocol field with its low bit set is compressed to one byte.
  if ((*first & 1) == 0) {
    const auto second = reader.Read<uint8_t>();
    if (!second) return;
    protocol = static_cast<uint16_t>(*first << 8 | *second);
  }
  if (protocol == kPppIp) return;  // the network interface's filter carries IP, not this link
  if (protocol != kPppLcp && protocol != kPppPap && protocol != kPppChap && protocol != kPppIpcp) {
    if (lcp_.state == PppState::kOpened) SendProtocolReject(protocol, reader.rest());
    return;
  }

  const size_t start = reader.position();
  const auto code = reader.Read<uint8_t>();
  const auto id = reader.Read<uint8_t>();
  const auto length = reader.ReadBigEndian16();
  if (!code || !id || !length || *length < 4 || *length - 4u > reader.remaining()) {
    ++discarded_;
    return;
  }
  const ByteView whole = payload.subspan(start, *length);
  const Packet packet{protocol, *code, *id, whole.subspan(4), whole};
  switch (protocol) {
    case kPppLcp:
      Lcp(packet);
      break;
    case kPppPap:
      Pap(packet);
      break;
    case kPppChap:
      Chap(packet);
      break;
    case kPppIpcp:
      Ipcp(packet);
      break;
  }
}

void PppLink::Tick() {
  if (!opened_ || Failed()) return;
  if (outcome_ == PppOutcome::kRunning && ++ticks_since_open_ >= kSessionDeadlineTicks) {
    if (!lcp_was_opened_) {
      LcpSetState(PppState::kStopped);
    } else if (!authenticated_) {
      Fail(auth_ == PppAuth::kPap ? PppOutcome::kPapFailed : PppOutcome::kChapFailed);
    } else {
      IpcpSetState(PppState::kStopped);
    }
    return;
  }
  TickRestart(lcp_, kLcpOperations);
  if (pap_.armed && --pap_.ticks == 0) {
    pap_.armed = false;
    if (!authenticated_) PapSendRequest();
  }
  TickRestart(ipcp_, kIpcpOperations);
}

// LCP

void PppLink::LcpSetState(PppState state) {
  const PppState before = lcp_.state;
  lcp_.state = state;
  if (state == PppState::kOpened) {
    lcp_.request.armed = false;
    if (!lcp_was_opened_) {
      lcp_was_opened_ = true;
      NetTrace("LCP Opened, authentication %u\n", static_cast<unsigned>(auth_));
      LcpOpened();
    }
    return;
  }
  const bool down = state == PppState::kStarting || state == PppState::kClosed || state == PppState::kStopped;
  if (down || (before == PppState::kOpened && lcp_was_opened_)) Fail(PppOutcome::kLcpFailed);
}

bool PppLink::LcpSendRequest() {
  if (!Arm(lcp_.request)) {
    LcpSetState(PppState::kStopped);
    return false;
  }
  Bytes options;
  if (send_mru_) {
    options.push_back(kMru);
    options.push_back(4);
    PutBigEndian16(options, mru_);
  }
  if (send_magic_) {
    magic_ = random_.Next();
    if (magic_ == 0) magic_ = 1;
    options.push_back(kMagicNumber);
    options.push_back(6);
    PutBigEndian32(options, magic_);
  }
  Send(kPppLcp, kConfigureRequest, lcp_.request.id, options);
  return true;
}

PppLink::Check PppLink::LcpCheckRequest(const Packet& packet) {
  BoundedBuffer nak(ReplyLimit() - 4);
  BoundedBuffer reject(ReplyLimit() - 4);
  uint16_t peer_mru = kPppMru;
  PppAuth auth = PppAuth::kNone;
  const bool well_formed = WalkOptions(packet.data, [&](const Option& option) {
    switch (option.type) {
      case kMru:
        if (option.value.size() != 2) return false;
        peer_mru = BigEndian16(option.value);
        return true;
      case kAccm:
        return option.value.size() == 4;
      case kAuthProtocol: {
        if (option.value.size() < 2) return false;
        const uint16_t protocol = BigEndian16(option.value);
        if (protocol == kPppPap && option.value.size() == 2) {
          auth = PppAuth::kPap;
        } else if (protocol == kPppChap && option.value.size() == 3 && option.value[2] == kChapMd5) {
          auth = PppAuth::kChap;
        } else if (protocol == kPppChap) {
          const uint8_t md5[] = {kAuthProtocol, 5, 0xC2, 0x23, kChapMd5};
          nak.Append(md5);
        } else {
          const uint8_t pap[] = {kAuthProtocol, 4, 0xC0, 0x23};
          nak.Append(pap);
        }
        return true;
      }
      case kMagicNumber:
        if (option.value.size() != 4) return false;
        if (BigEndian32(option.value) == magic_ && magic_ != 0) {
          Bytes fresh = {kMagicNumber, 6};
          PutBigEndian32(fresh, random_.Next());
          nak.Append(fresh);
        }
        return true;
      case kProtocolCompression:
      case kAddressCompression:
        return option.value.empty();
      case kFcsAlternatives:
        return option.value.size() == 1;
      default:
        reject.Append(option.whole);
        return true;
    }
  });
  const Check check = Refuse(kPppLcp, packet, well_formed, nak.view(), reject.view());
  if (check != Check::kAck) return check;
  // The peer's options hold from here on: the Ack already goes out within its MRU.
  peer_mru_ = peer_mru;
  auth_ = auth;
  Send(kPppLcp, kConfigureAck, packet.id, packet.data);
  return Check::kAck;
}

bool PppLink::LcpTakeNak(const Packet& packet) {
  return WalkOptions(packet.data, [&](const Option& option) {
    if (option.type == kMru) {
      if (option.value.size() != 2) return false;
      const uint16_t mru = BigEndian16(option.value);
      if (mru >= kMinimumMru && mru <= kPppMru) mru_ = mru;
    } else if (option.type == kMagicNumber) {
      // A new magic number goes with every request anyway.
      return option.value.size() == 4;
    }
    return true;
  });
}

bool PppLink::LcpTakeReject(const Packet& packet) {
  return WalkOptions(packet.data, [&](const Option& option) {
    if (option.type == kMru) send_mru_ = false;
    if (option.type == kMagicNumber) send_magic_ = false;
    return true;
  });
}

void PppLink::LcpOpened() {
  switch (auth_) {
    case PppAuth::kPap:
      PapSendRequest();
      break;
    case PppAuth::kChap:
      break;  // the peer's Challenge starts it
    case PppAuth::kNone:
      Authenticated();
      break;
  }
}

const PppLink::LayerOperations PppLink::kLcpOperations{&PppLink::LcpSendRequest, &PppLink::LcpCheckRequest,
                                                       &PppLink::LcpSetState};
const PppLink::LayerOperations PppLink::kIpcpOperations{&PppLink::IpcpSendRequest, &PppLink::IpcpCheckRequest,
                                                        &PppLink::IpcpSetState};

void PppLink::TakeConfigureRequest(const Layer& layer, const LayerOperations& operations, const Packet& packet) {
  const PppState state = layer.state;
  if (state == PppState::kOpened && !(this->*operations.send_request)()) return;
  const Check check = (this->*operations.check_request)(packet);
  if (check == Check::kDrop) return;
  const bool acked = check == Check::kAck;
  if (state == PppState::kReqSent && acked) (this->*operations.set_state)(PppState::kAckSent);
  if (state == PppState::kAckRcvd && acked) (this->*operations.set_state)(PppState::kOpened);
  if (state == PppState::kAckSent && !acked) (this->*operations.set_state)(PppState::kReqSent);
  if (state == PppState::kOpened) (this->*operations.set_state)(acked ? PppState::kAckSent : PppState::kReqSent);
}

void PppLink::TakeConfigureAck(Layer& layer, const LayerOperations& operations) {
  if (layer.state == PppState::kReqSent) {
    layer.request.armed = false;
    (this->*operations.set_state)(PppState::kAckRcvd);
  } else if (layer.state == PppState::kAckSent) {
    (this->*operations.set_state)(PppState::kOpened);
  } else if ((this->*operations.send_request)()) {
    (this->*operations.set_state)(PppState::kReqSent);
  }
}

void PppLink::RequestAgain(PppState state, const LayerOperations& operations) {
  if ((this->*operations.send_request)() && (state == PppState::kAckRcvd || state == PppState::kOpened)) {
    (this->*operations.set_state)(PppState::kReqSent);
  }
}

void PppLink::TickRestart(Layer& layer, const LayerOperations& operations) {
  if (!layer.request.armed || --layer.request.ticks != 0) return;
  layer.request.armed = false;
  if (layer.state == PppState::kAckRcvd) (this->*operations.set_state)(PppState::kReqSent);
  if (layer.state == PppState::kReqSent || layer.state == PppState::kAckSent) (this->*operations.send_request)();
}

void PppLink::Lcp(const Packet& packet) {
  const PppState state = lcp_.state;
  if (state <= PppState::kStopped) {
    ++discarded_;
    return;
  }
  const bool terminating = state == PppState::kClosing || state == PppState::kStopping;
  switch (packet.code) {
    case kConfigureRequest:
      if (terminating) break;
      TakeConfigureRequest(lcp_, kLcpOperations, packet);
      return;
    case kConfigureAck:
      if (terminating || packet.id != lcp_.request.id) break;
      TakeConfigureAck(lcp_, kLcpOperations);
      return;
    case kConfigureNak:
    case kConfigureReject: {
      if (terminating || packet.id != lcp_.request.id) break;
      const bool taken = packet.code == kConfigureNak ? LcpTakeNak(packet) : LcpTakeReject(packet);
      if (!taken) break;
      RequestAgain(state, kLcpOperations);
      return;
    }
    case kTerminateRequest:
      if (state == PppState::kOpened) LcpSetState(PppState::kStopping);
      Send(kPppLcp, kTerminateAck, packet.id, packet.data);
      if (state == PppState::kStopping) LcpSetState(PppState::kStarting);
      if (state == PppState::kAckRcvd || state == PppState::kAckSent) LcpSetState(PppState::kReqSent);
      return;
    case kTerminateAck:
      if (state == PppState::kClosing) LcpSetState(PppState::kClosed);
      if (state == PppState::kStopping) LcpSetState(PppState::kStopped);
      if (state == PppState::kAckRcvd) LcpSetState(PppState::kReqSent);
      if (state == PppState::kOpened && LcpSendRequest()) LcpSetState(PppState::kReqSent);
      return;
    case kCodeReject:
      if (state == PppState::kClosing) {
        LcpSetState(PppState::kClosed);
      } else if (state != PppState::kOpened) {
        LcpSetState(PppState::kStopped);
      } else if (!packet.data.empty() && packet.data[0] >= kConfigureRequest && packet.data[0] <= kDiscardRequest) {
        Send(kPppLcp, kTerminateRequest, NextId(), {});
        LcpSetState(PppState::kStopping);
      }
      return;
    case kProtocolReject:
      // Never answered: a reject of a reject would bounce between the two ends.
      if (packet.data.size() >= 2 && BigEndian16(packet.data) == kPppIpcp) IpcpSetState(PppState::kStopped);
      return;
    case kEchoRequest: {
      if (terminating || packet.data.size() < 4) break;
      Bytes reply;
      PutBigEndian32(reply, magic_);
      reply.insert(reply.end(), packet.data.begin() + 4, packet.data.end());
      Send(kPppLcp, kEchoReply, packet.id, reply);
      return;
    }
    case kEchoReply:
      if (state != PppState::kOpened) SendCodeReject(packet);
      return;
    case kDiscardRequest:
      break;
    default:
      SendCodeReject(packet);
      return;
  }
  ++discarded_;
}

// Authentication

void PppLink::PapSendRequest() {
  if (!Arm(pap_)) {
    Fail(PppOutcome::kPapFailed);
    return;
  }
  Bytes data;
  data.push_back(static_cast<uint8_t>(credentials_.account.size()));
  data.insert(data.end(), credentials_.account.begin(), credentials_.account.end());
  data.push_back(static_cast<uint8_t>(credentials_.password.size()));
  data.insert(data.end(), credentials_.password.begin(), credentials_.password.end());
  // The request carries the password; the trace names only the account.
  NetTrace("PAP_Send_Auth_Req for %s, try %d\n", credentials_.account.c_str(), pap_.sends);
  Send(kPppPap, kPapRequest, pap_.id, data);
}

void PppLink::Pap(const Packet& packet) {
  if (auth_ != PppAuth::kPap || authenticated_ || pap_.sends == 0 || packet.id != pap_.id) return;
  if (packet.code == kPapAck) {
    pap_.armed = false;
    Authenticated();
  } else if (packet.code == kPapNak) {
    Fail(PppOutcome::kPapFailed);
  }
}

void PppLink::Chap(const Packet& packet) {
  if (lcp_.state != PppState::kOpened || auth_ != PppAuth::kChap) return;
  switch (packet.code) {
    case kChallenge: {
      const ByteView data = packet.data;
      if (data.empty() || data[0] == 0 || data[0] > data.size() - 1) {
        ++discarded_;
        return;
      }
      Md5 md5;
      md5.Update(AsBytes(&packet.id, 1));
      md5.Update(AsBytes(credentials_.password.data(), credentials_.password.size()));
      md5.Update(data.subspan(1, data[0]));
      const Md5Digest digest = md5.Finish();
      Bytes response;
      response.push_back(static_cast<uint8_t>(digest.size()));
      response.insert(response.end(), digest.begin(), digest.end());
      response.insert(response.end(), credentials_.account.begin(), credentials_.account.end());
      NetTrace("PPP_CHAP_Response for %s\n", credentials_.account.c_str());
      Send(kPppChap, kResponse, packet.id, response);
      chap_answered_ = true;
      chap_id_ = packet.id;
      return;
    }
    case kSuccess:
      if (chap_answered_ && packet.id == chap_id_ && !authenticated_) Authenticated();
      return;
    case kFailure:
      if (chap_answered_ && packet.id == chap_id_) Fail(PppOutcome::kChapFailed);
      return;
    default:
      ++discarded_;
  }
}

void PppLink::Authenticated() {
  authenticated_ = true;
  IpcpSetState(PppState::kReqSent);
  IpcpSendRequest();
}

// IPCP

void PppLink::IpcpSetState(PppState state) {
  ipcp_.state = state;
  if (state == PppState::kOpened) {
    ipcp_.request.armed = false;
    if (outcome_ == PppOutcome::kRunning) {
      outcome_ = PppOutcome::kUp;
      NetTrace("IPCP Opened: %u.%u.%u.%u\n", local_[0], local_[1], local_[2], local_[3]);
    }
    return;
  }
  if (state == PppState::kStarting || state == PppState::kClosed || state == PppState::kStopped) {
    Fail(PppOutcome::kIpcpFailed);
  }
}

bool PppLink::IpcpSendRequest() {
  if (!Arm(ipcp_.request)) {
    IpcpSetState(PppState::kStopped);
    return false;
  }
  Bytes options;
  PutOption(options, kIpAddress, local_);
  if (want_primary_dns_) PutOption(options, kPrimaryDns, primary_dns_);
  if (want_secondary_dns_) PutOption(options, kSecondaryDns, secondary_dns_);
  Send(kPppIpcp, kConfigureRequest, ipcp_.request.id, options);
  return true;
}

PppLink::Check PppLink::IpcpCheckRequest(const Packet& packet) {
  BoundedBuffer reject(ReplyLimit() - 4);
  Ipv4Address peer = peer_, primary = primary_dns_, secondary = secondary_dns_;
  const bool well_formed = WalkOptions(packet.data, [&](const Option& option) {
    switch (option.type) {
      case kIpAddress:
        if (option.value.size() != 4) return false;
        // The peer names its own address here; ours comes from its Nak of our request.
        if (AddressOf(option.value) != kAnyAddress) peer = AddressOf(option.value);
        return true;
      case kPrimaryDns:
      case kSecondaryDns: {
        if (option.value.size() != 4) return false;
        const Ipv4Address address = AddressOf(option.value);
        if (address == kAnyAddress) {
          reject.Append(option.whole);
        } else {
          (option.type == kPrimaryDns ? primary : secondary) = address;
        }
        return true;
      }
      default:
        reject.Append(option.whole);
        return true;
    }
  });
  const Check check = Refuse(kPppIpcp, packet, well_formed, {}, reject.view());
  if (check != Check::kAck) return check;
  peer_ = peer;
  primary_dns_ = primary;
  secondary_dns_ = secondary;
  Send(kPppIpcp, kConfigureAck, packet.id, packet.data);
  return Check::kAck;
}

bool PppLink::IpcpTakeNak(const Packet& packet) {
  Ipv4Address local = local_, primary = primary_dns_, secondary = secondary_dns_;
  const bool well_formed = WalkOptions(packet.data, [&](const Option& option) {
    Ipv4Address* target = option.type == kIpAddress      ? &local
                          : option.type == kPrimaryDns   ? &primary
                          : option.type == kSecondaryDns ? &secondary
                                                         : nullptr;
    if (target == nullptr) return true;  // an option we did not ask for is not added
    if (option.value.size() != 4) return false;
    *target = AddressOf(option.value);
    return true;
  });
  if (!well_formed) return false;
  local_ = local;
  primary_dns_ = primary;
  secondary_dns_ = secondary;
  return true;
}

PppLink::Rejected PppLink::IpcpTakeReject(const Packet& packet) {
  Rejected rejected = Rejected::kNone;
  const bool well_formed = WalkOptions(packet.data, [&](const Option& option) {
    if (option.type == kIpAddress) rejected = Rejected::kAddress;
    if (option.type == kPrimaryDns) want_primary_dns_ = false;
    if (option.type == kSecondaryDns) want_secondary_dns_ = false;
    return true;
  });
  return well_formed ? rejected : Rejected::kMalformed;
}

void PppLink::Ipcp(const Packet& packet) {
  const PppState state = ipcp_.state;
  if (state <= PppState::kClosing) {
    ++discarded_;
    return;
  }
  const bool stopping = state == PppState::kStopping;
  switch (packet.code) {
    case kConfigureRequest:
      if (stopping) break;
      TakeConfigureRequest(ipcp_, kIpcpOperations, packet);
      return;
    case kConfigureAck:
      if (stopping || packet.id != ipcp_.request.id) break;
      TakeConfigureAck(ipcp_, kIpcpOperations);
      return;
    case kConfigureNak:
      if (stopping || packet.id != ipcp_.request.id || !IpcpTakeNak(packet)) break;
      RequestAgain(state, kIpcpOperations);
      return;
    case kConfigureReject: {
      if (packet.id != ipcp_.request.id) break;
      const Rejected rejected = IpcpTakeReject(packet);
      if (rejected == Rejected::kMalformed) break;
      if (rejected == Rejected::kAddress) {
        // Without an address there is nothing to run IP over.
        if (state == PppState::kOpened) {
          Send(kPppIpcp, kTerminateRequest, NextId(), {});
          IpcpSetState(PppState::kStopping);
        }
        if (!stopping) {
          IpcpSetState(PppState::kStopped);
          LcpSetState(PppState::kStopped);
        }
        return;
      }
      if (stopping) {
        IpcpSetState(PppState::kStopped);
        LcpSetState(PppState::kStopped);
      } else {
        RequestAgain(state, kIpcpOperations);
      }
      return;
    }
    case kTerminateRequest:
      if (state == PppState::kOpened) IpcpSetState(PppState::kStopping);
      Send(kPppIpcp, kTerminateAck, packet.id, packet.data);
      if (stopping) {
        IpcpSetState(PppState::kStarting);
        LcpSetState(PppState::kStarting);
      }
      if (state == PppState::kAckRcvd || state == PppState::kAckSent) IpcpSetState(PppState::kReqSent);
      return;
    case kTerminateAck:
      if (stopping) {
        IpcpSetState(PppState::kStopped);
        LcpSetState(PppState::kStopped);
      }
      if (state == PppState::kAckRcvd) IpcpSetState(PppState::kReqSent);
      if (state == PppState::kOpened && IpcpSendRequest()) IpcpSetState(PppState::kReqSent);
      return;
    case kCodeReject:
      return;  // never answered with a Code-Reject of our own
    case kEchoReply:
      if (stopping) break;
      SendCodeReject(packet);
      return;
    default:
      SendCodeReject(packet);
      return;
  }
  ++discarded_;
}

}  // namespace kova::update
