#pragma once
// One UDP4 child talking to one server port: a datagram out, a datagram in, each wait bounded by 10 s. A token that
// timed out is cancelled, so that its late completion cannot touch a later wait.

#include <atomic>
#include <memory>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/network/ip4.h"
#include "platform/efi/network/udp4.h"
#include "update/net/net_types.h"
#include "update/net/net_wait.h"

namespace kova::update {

struct UdpEndpoints {
  Ipv4Address station{};
  Ipv4Address subnet_mask{};
  Ipv4Address remote{};
  uint16_t remote_port = 0;
};

// Adds each route with a gateway; the first failure is returned.
template <typename Protocol>
Status AddRoutes(Protocol* protocol, const efi::Ip4IpConfigData& configuration);

class UdpSession {
 public:
  static Result<std::unique_ptr<UdpSession>> Open(efi::Handle controller, efi::Handle agent,
                                                  const UdpEndpoints& endpoints, const efi::Ip4IpConfigData* routes);
  UdpSession() = default;
  ~UdpSession();

  Status Transmit(ByteView datagram);
  // The next datagram, copied out of the service's buffers.
  Result<Bytes> Receive();

 private:
  Status Wait(std::atomic<bool>& done, efi::Udp4CompletionToken& token);

  ServiceChild child_;
  efi::Udp4Protocol* udp_ = nullptr;
  efi::Udp4SessionData session_{};
  std::atomic<bool> transmit_done_{false};
  std::atomic<bool> receive_done_{false};
  ScopedEvent transmit_event_;
  ScopedEvent receive_event_;
  efi::Udp4CompletionToken transmit_token_{};
  efi::Udp4CompletionToken receive_token_{};
  efi::Udp4TransmitData transmit_data_{};
};

template <typename Protocol>
Status AddRoutes(Protocol* protocol, const efi::Ip4IpConfigData& configuration) {
  if (configuration.route_table == nullptr) return Status::kSuccess;
  for (uint32_t i = 0; i < configuration.route_table_size; ++i) {
    efi::Ip4RouteTable route = configuration.route_table[i];
    if (route.gateway_address == efi::Ipv4Address{}) continue;
    KOVA_TRY(protocol->routes(protocol, false, &route.subnet_address, &route.subnet_mask, &route.gateway_address));
  }
  return Status::kSuccess;
}

inline efi::Ipv4Address ToEfi(const Ipv4Address& address) { return {{address[0], address[1], address[2], address[3]}}; }
inline Ipv4Address FromEfi(const efi::Ipv4Address& address) {
  return {address.addr[0], address.addr[1], address.addr[2], address.addr[3]};
}

}  // namespace kova::update
