#pragma once
// The PPPoE client: discovery (PADI, PADO, PADR, PADS), the session frames that carry the PPP link, and the PADT
// that ends it. Pure: Ethernet frames and 0.5 s ticks go in, Ethernet frames come out.

#include <cstdint>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "update/net/net_types.h"
#include "update/net/ppp_link.h"
#include "update/net/pppoe_frame.h"

namespace kova::update {

inline constexpr int kDiscoveryResends = 5;  // after the first frame: six frames 0.5 s apart, then failure

enum class PppoeStage : uint16_t { kIdle = 0, kPadiSent = 1, kPadrSent = 2, kSession = 3, kEnded = 4 };

enum class PppoeResult : uint16_t {
  kNone = 0,
  kEnded = 1,  // discovery failed or the session ended
  kLcpFailed = 2,
  kPapFailed = 3,
  kChapFailed = 4,
  kIpcpFailed = 5,
};

struct PppoeSettings {
  MacAddress station{};
  std::string service_name;  // a build setting, "BIOS" unless the board says otherwise
  PppCredentials credentials;
};

class PppoeClient {
 public:
  // The link keeps the credentials; the client keeps no password of its own.
  PppoeClient(const PppoeSettings& settings, RandomSource& random);

  void StartDiscovery();
  // Any received frame, discovery or session, with its Ethernet header.
  void Receive(ByteView frame);
  void Tick();
  // Sends a PADT while a session exists and returns to idle.
  void Terminate();
  std::vector<Bytes> TakeFrames();

  PppoeStage stage() const { return stage_; }
  // The discovery and session result; the PPP layers' failures count once the session exists.
  PppoeResult result() const;
  bool up() const { return stage_ == PppoeStage::kSession && link_.outcome() == PppOutcome::kUp; }
  const PppLink& link() const { return link_; }
  const MacAddress& server() const { return server_; }
  const MacAddress& station() const { return settings_.station; }
  uint16_t session_id() const { return session_id_; }
  uint32_t host_uniq() const { return host_uniq_; }
  uint64_t session_frames() const { return session_frames_; }

 private:
  void SendPadi();
  void SendPadr();
  void SendPadt(uint16_t session_id);
  void OnDiscovery(const PppoeFrame& frame);
  void OnPado(const PppoeFrame& frame);
  void OnPads(const PppoeFrame& frame);
  void OnSession(const PppoeFrame& frame);
  void Flush();

  PppoeSettings settings_;
  PppLink link_;
  std::vector<Bytes> frames_;
  PppoeStage stage_ = PppoeStage::kIdle;
  PppoeResult result_ = PppoeResult::kNone;
  int resends_ = 0;
  uint32_t host_uniq_ = 0;
  MacAddress server_{};
  uint16_t session_id_ = 0;
  bool have_ac_ = false;
  Bytes ac_name_;
  Bytes ac_cookie_;
  bool have_cookie_ = false;
  uint64_t session_frames_ = 0;
};

}  // namespace kova::update
