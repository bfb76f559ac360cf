#pragma once
// The DNS lookup behind the DNS interface: one UDP session to one server, one datagram each way per lookup.

#include <memory>
#include <optional>
#include <string_view>

#include "update/net/net_services.h"
#include "update/net/udp_session.h"

namespace kova::update {

class DnsSession {
 public:
  DnsSession(efi::Handle agent, const NetEndpoints& endpoints) : agent_(agent), endpoints_(endpoints) {}

  Status Connect(efi::Handle device, const efi::Ip4IpConfigData* configuration);
  // kSuccess with the address, kDnsNoAnswer for a reply to something else, or the transport's error.
  Result<Ipv4Address> Resolve(std::string_view host);

  const std::optional<Ipv4Address>& resolved() const { return resolved_; }

 private:
  efi::Handle agent_;
  NetEndpoints endpoints_;
  std::unique_ptr<UdpSession> udp_;
  uint16_t transaction_id_ = 0;
  std::optional<Ipv4Address> resolved_;
};

// Identifiers and magic numbers from the firmware clock.
uint32_t NextNetRandom();

// LocateHandleBuffer by protocol, as the interfaces hand it on.
Status LocateServiceHandles(const efi::Guid& binding, uint64_t* count, efi::Handle** handles);

}  // namespace kova::update
