#pragma once
// What a TCP4 or UDP4 child is configured with, in the firmware's form: its two ends and the routes of the link.

#include <cstdint>

#include "common/status.h"
#include "platform/efi/network/ip4.h"
#include "platform/efi/network/transport.h"
#include "update/net/net_types.h"

namespace kova::update {

// Our address and mask, the server's address and port; the service chooses our port.
struct NetEndpoints {
  Ipv4Address station{};
  Ipv4Address subnet_mask{};
  Ipv4Address remote{};
  uint16_t remote_port = 0;
};

inline efi::Ipv4Address ToEfi(const Ipv4Address& address) { return {{address[0], address[1], address[2], address[3]}}; }
inline Ipv4Address FromEfi(const efi::Ipv4Address& address) {
  return {address.addr[0], address.addr[1], address.addr[2], address.addr[3]};
}

inline efi::Ipv4Endpoints ToEfi(const NetEndpoints& endpoints) {
  efi::Ipv4Endpoints out{};
  out.station_address = ToEfi(endpoints.station);
  out.subnet_mask = ToEfi(endpoints.subnet_mask);
  out.remote_address = ToEfi(endpoints.remote);
  out.remote_port = endpoints.remote_port;
  return out;
}

// Adds each route with a gateway; the first failure is returned.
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

}  // namespace kova::update
