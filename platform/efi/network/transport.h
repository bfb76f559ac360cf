#pragma once
// What TCP4 and UDP4 share: the token that a call completes, the token of a transmit or a receive, and the two ends
// of a child.

#include "platform/efi/network/network_base.h"

namespace kova::efi {

// Signalled when the call that took it is over, with the call's status.
struct CompletionToken {
  Event event;
  Status status;
};
static_assert(sizeof(CompletionToken) == 16);

// A transmit or a receive: the completion, then the caller's data to send or the service's data that arrived.
template <typename ReceiveData, typename TransmitData>
struct IoToken {
  CompletionToken completion_token;
  union {
    ReceiveData* rx_data;
    TransmitData* tx_data;
  } packet;
};

// Our end (the default address, or this address and mask, and a port) and the peer's.
struct Ipv4Endpoints {
  bool use_default_address;
  Ipv4Address station_address;
  Ipv4Address subnet_mask;
  uint16_t station_port;
  Ipv4Address remote_address;
  uint16_t remote_port;
};
static_assert(offsetof(Ipv4Endpoints, station_address) == 1);
static_assert(offsetof(Ipv4Endpoints, station_port) == 10);
static_assert(offsetof(Ipv4Endpoints, remote_address) == 12);
static_assert(offsetof(Ipv4Endpoints, remote_port) == 16);
static_assert(sizeof(Ipv4Endpoints) == 18 && alignof(Ipv4Endpoints) == 2);

}  // namespace kova::efi
