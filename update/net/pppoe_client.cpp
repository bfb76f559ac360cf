#include "update/net/pppoe_client.h"

#include <algorithm>
#include <optional>

#include "common/wide_text.h"
#include "platform/pool.h"
#include "update/net/net_trace.h"

namespace kova::update {
namespace {

bool Equal(ByteView a, ByteView b) { return std::equal(a.begin(), a.end(), b.begin(), b.end()); }

ByteView ViewOf(const std::string& text) { return AsBytes(text.data(), text.size()); }

bool IsError(uint16_t tag) {
  return tag == static_cast<uint16_t>(PppoeTag::kServiceNameError) ||
         tag == static_cast<uint16_t>(PppoeTag::kAcSystemError) ||
         tag == static_cast<uint16_t>(PppoeTag::kGenericError);
}

// The tags of a PADO or PADS, read once.
struct DiscoveryTags {
  bool service_matched = false;  // one Service-Name equal to ours
  bool has_service = false;
  ByteView last_service;
  bool has_ac_name = false;
  ByteView ac_name;
  bool has_cookie = false;
  ByteView cookie;
  bool has_host_uniq = false;
  bool host_uniq_malformed = false;
  uint32_t host_uniq = 0;
  bool error = false;
};

std::optional<DiscoveryTags> ReadTags(ByteView payload, ByteView our_service) {
  DiscoveryTags tags;
  const bool fits = WalkTags(payload, [&](const TagView& tag) {
    switch (static_cast<PppoeTag>(tag.type)) {
      case PppoeTag::kServiceName:
        tags.has_service = true;
        tags.last_service = tag.value;
        if (Equal(tag.value, our_service)) tags.service_matched = true;
        break;
      case PppoeTag::kAcName:
        tags.has_ac_name = true;
        tags.ac_name = tag.value;
        break;
      case PppoeTag::kAcCookie:
        tags.has_cookie = true;
        tags.cookie = tag.value;
        break;
      case PppoeTag::kHostUniq:
        tags.has_host_uniq = true;
        if (tag.value.size() != 4) {
          tags.host_uniq_malformed = true;
        } else {
          tags.host_uniq = static_cast<uint32_t>(tag.value[0]) | static_cast<uint32_t>(tag.value[1]) << 8 |
                           static_cast<uint32_t>(tag.value[2]) << 16 | static_cast<uint32_t>(tag.value[3]) << 24;
        }
        break;
      default:
        if (IsError(tag.type)) tags.error = true;
        break;
    }
  });
  if (!fits || tags.host_uniq_malformed) return std::nullopt;
  return tags;
}

}  // namespace

PppoeClient::PppoeClient(const PppoeSettings& settings, RandomSource& random)
    : settings_(settings), link_(settings.credentials, random) {
  // The link keeps the one copy that it needs.
  WipeString(settings_.credentials.password);
}

std::vector<Bytes> PppoeClient::TakeFrames() {
  Flush();
  return std::exchange(frames_, {});
}

PppoeResult PppoeClient::result() const {
  if (result_ != PppoeResult::kNone) return result_;
  if (stage_ != PppoeStage::kSession) return PppoeResult::kNone;
  switch (link_.outcome()) {
    case PppOutcome::kLcpFailed:
      return PppoeResult::kLcpFailed;
    case PppOutcome::kPapFailed:
      return PppoeResult::kPapFailed;
    case PppOutcome::kChapFailed:
      return PppoeResult::kChapFailed;
    case PppOutcome::kIpcpFailed:
      return PppoeResult::kIpcpFailed;
    default:
      return PppoeResult::kNone;
  }
}

void PppoeClient::StartDiscovery() {
  result_ = PppoeResult::kNone;
  stage_ = PppoeStage::kPadiSent;
  resends_ = 0;
  SendPadi();
}

void PppoeClient::SendPadi() {
  PppoeFrameBuilder frame(kBroadcastMac, settings_.station, kEtherTypeDiscovery, PppoeCode::kPadi, 0);
  frame.AddTag(PppoeTag::kServiceName, ViewOf(settings_.service_name));
  ++host_uniq_;
  frame.AddTag(PppoeTag::kHostUniq, BytesOf(host_uniq_));  // little-endian, as the concentrators expect
  frames_.push_back(frame.Finish());
}

void PppoeClient::SendPadr() {
  PppoeFrameBuilder frame(server_, settings_.station, kEtherTypeDiscovery, PppoeCode::kPadr, 0);
  if (!settings_.service_name.empty()) frame.AddTag(PppoeTag::kServiceName, ViewOf(settings_.service_name));
  ++host_uniq_;
  frame.AddTag(PppoeTag::kHostUniq, BytesOf(host_uniq_));
  if (have_cookie_) frame.AddTag(PppoeTag::kAcCookie, ac_cookie_);
  frames_.push_back(frame.Finish());
}

void PppoeClient::SendPadt(uint16_t session_id) {
  PppoeFrameBuilder frame(server_, settings_.station, kEtherTypeDiscovery, PppoeCode::kPadt, session_id);
  frames_.push_back(frame.Finish());
}

void PppoeClient::Terminate() {
  // The session that the password opened is over, and nothing opens another.
  link_.ForgetPassword();
  if (stage_ == PppoeStage::kIdle) return;
  if (stage_ == PppoeStage::kSession) SendPadt(session_id_);
  stage_ = PppoeStage::kIdle;
  have_ac_ = false;
  have_cookie_ = false;
  ac_name_.clear();
  ac_cookie_.clear();
}

void PppoeClient::Tick() {
  switch (stage_) {
    case PppoeStage::kPadiSent:
    case PppoeStage::kPadrSent:
      if (resends_ < kDiscoveryResends) {
        ++resends_;
        stage_ == PppoeStage::kPadiSent ? SendPadi() : SendPadr();
      } else {
        NetTraceStatus(Status::kTimeout, "PPPOE_TimerTick: no answer to %s",
                       stage_ == PppoeStage::kPadiSent ? "PADI" : "PADR");
        result_ = PppoeResult::kEnded;
        Terminate();
      }
      break;
    case PppoeStage::kSession:
      link_.Tick();
      break;
    default:
      break;
  }
  Flush();
}

void PppoeClient::Receive(ByteView bytes) {
  const auto frame = ParsePppoeFrame(bytes);
  if (!frame) return;
  if (frame->ether_type == kEtherTypeDiscovery) {
    OnDiscovery(*frame);
  } else if (frame->ether_type == kEtherTypeSession) {
    OnSession(*frame);
  }
  Flush();
}

void PppoeClient::OnDiscovery(const PppoeFrame& frame) {
  if (frame.destination == kBroadcastMac) return;
  switch (static_cast<PppoeCode>(frame.code)) {
    case PppoeCode::kPado:
      if (frame.session_id == 0 && stage_ == PppoeStage::kPadiSent) OnPado(frame);
      break;
    case PppoeCode::kPads:
      if (stage_ == PppoeStage::kPadrSent && frame.source == server_) OnPads(frame);
      break;
    case PppoeCode::kPadt:
      // A PADT may carry no tags at all.
      if (stage_ == PppoeStage::kSession && frame.session_id == session_id_ && frame.source == server_ &&
          WalkTags(frame.payload, [](const TagView&) {})) {
        NetTrace("PPPOE_ReceiveDiscovery: PADT for session %04x\n", session_id_);
        stage_ = PppoeStage::kEnded;
        result_ = PppoeResult::kEnded;
        link_.ForgetPassword();
      }
      break;
    default:
      break;
  }
}

void PppoeClient::OnPado(const PppoeFrame& frame) {
  const auto tags = ReadTags(frame.payload, ViewOf(settings_.service_name));
  if (!tags || !tags->has_host_uniq || !tags->has_ac_name || tags->error) return;
  if (tags->host_uniq != host_uniq_ || !tags->service_matched) return;
  if (have_ac_ && (!Equal(ac_name_, tags->ac_name) || have_cookie_ != tags->has_cookie ||
                   (have_cookie_ && !Equal(ac_cookie_, tags->cookie)))) {
    return;
  }
  if (!have_ac_) {
    have_ac_ = true;
    ac_name_.assign(tags->ac_name.begin(), tags->ac_name.end());
    have_cookie_ = tags->has_cookie;
    ac_cookie_.assign(tags->cookie.begin(), tags->cookie.end());
  }
  server_ = frame.source;
  NetTrace("PPPOE_ReceivePADO from %02x:%02x:%02x:%02x:%02x:%02x\n", server_[0], server_[1], server_[2], server_[3],
           server_[4], server_[5]);
  stage_ = PppoeStage::kPadrSent;
  resends_ = 0;
  SendPadr();
}

void PppoeClient::OnPads(const PppoeFrame& frame) {
  const auto tags = ReadTags(frame.payload, ViewOf(settings_.service_name));
  if (!tags || !tags->has_host_uniq || !tags->has_service || tags->error) return;
  if (tags->host_uniq != host_uniq_ || frame.session_id == 0) return;
  if (!settings_.service_name.empty() && !Equal(tags->last_service, ViewOf(settings_.service_name))) {
    NetTraceStatus(Status::kUnsupported, "PPPOE_ReceivePADS: another Service-Name");
    SendPadt(frame.session_id);  // the session the concentrator just made, not session 0
    result_ = PppoeResult::kEnded;
    Terminate();
    return;
  }
  session_id_ = frame.session_id;
  NetTrace("PPPOE_ReceivePADS: session %04x\n", session_id_);
  resends_ = 0;
  stage_ = PppoeStage::kSession;
  link_.Open();
}

void PppoeClient::OnSession(const PppoeFrame& frame) {
  if (stage_ != PppoeStage::kSession || frame.code != static_cast<uint8_t>(PppoeCode::kSession)) return;
  if (frame.session_id != session_id_ || frame.source != server_ || frame.destination != settings_.station) return;
  ++session_frames_;
  link_.Receive(frame.payload);
}

// Wraps what the PPP link wants to send in session frames.
void PppoeClient::Flush() {
  for (Bytes& payload : link_.TakeOutput()) {
    if (stage_ != PppoeStage::kSession) continue;
    PppoeFrameBuilder frame(server_, settings_.station, kEtherTypeSession, PppoeCode::kSession, session_id_);
    frame.AddPayload(payload);
    frames_.push_back(frame.Finish());
    // A PAP request carries the password: no copy stays behind in freed memory.
    SecureZero(payload.data(), payload.size());
  }
}

}  // namespace kova::update
