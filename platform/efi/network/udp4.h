#pragma once
// UDP over IPv4: one child is one local port with one configured peer.

#include "platform/efi/network/managed_network.h"
#include "platform/efi/network/transport.h"

namespace kova::efi {

struct Udp4ConfigData {
  bool accept_broadcast;
  bool accept_promiscuous;
  bool accept_any_port;
  bool allow_duplicate_port;
  uint8_t type_of_service;
  uint8_t time_to_live;
  bool do_not_fragment;
  uint32_t receive_timeout;
  uint32_t transmit_timeout;
  Ipv4Endpoints endpoints;
};
static_assert(offsetof(Udp4ConfigData, receive_timeout) == 8);
static_assert(offsetof(Udp4ConfigData, endpoints.use_default_address) == 16);
static_assert(offsetof(Udp4ConfigData, endpoints.station_address) == 17);
static_assert(offsetof(Udp4ConfigData, endpoints.station_port) == 26);
static_assert(offsetof(Udp4ConfigData, endpoints.remote_address) == 28);
static_assert(offsetof(Udp4ConfigData, endpoints.remote_port) == 32);
static_assert(sizeof(Udp4ConfigData) == 36);

struct Udp4SessionData {
  Ipv4Address source_address;
  uint16_t source_port;
  Ipv4Address destination_address;
  uint16_t destination_port;
};
static_assert(offsetof(Udp4SessionData, destination_address) == 6);
static_assert(sizeof(Udp4SessionData) == 12);

struct Udp4ReceiveData {
  Time time_stamp;
  Event recycle_signal;
  Udp4SessionData udp_session;
  uint32_t data_length;
  uint32_t fragment_count;
  FragmentData fragment_table[1];
};
static_assert(offsetof(Udp4ReceiveData, udp_session) == 24);
static_assert(offsetof(Udp4ReceiveData, data_length) == 36);
static_assert(offsetof(Udp4ReceiveData, fragment_table) == 48);
static_assert(sizeof(Udp4ReceiveData) == 64);

struct Udp4TransmitData {
  Udp4SessionData* udp_session_data;
  Ipv4Address* gateway_address;
  uint32_t data_length;
  uint32_t fragment_count;
  FragmentData fragment_table[1];
};
static_assert(offsetof(Udp4TransmitData, data_length) == 16);
static_assert(offsetof(Udp4TransmitData, fragment_table) == 24);
static_assert(sizeof(Udp4TransmitData) == 40);

// UDP4 names its transmit and receive token a completion token.
using Udp4CompletionToken = IoToken<Udp4ReceiveData, Udp4TransmitData>;
static_assert(sizeof(Udp4CompletionToken) == 24);

struct Udp4Protocol {
  static constexpr Guid kGuid = {0x3AD9DF29, 0x4501, 0x478D, {0xB1, 0xF8, 0x7F, 0x7F, 0xE7, 0x0E, 0x50, 0xF3}};
  static constexpr Guid kServiceBindingGuid = {
      0x83F01464, 0x99BD, 0x45E5, {0xB3, 0x83, 0xAF, 0x63, 0x05, 0xD8, 0xE9, 0xE6}};

  // The IP4 mode record is not read here; its pointer may be null.
  Status(EFIAPI* get_mode_data)(Udp4Protocol* self, Udp4ConfigData* udp4_config_data, void* ip4_mode_data,
                                ManagedNetworkConfigData* mnp_config_data, SimpleNetworkMode* snp_mode_data);
  Status(EFIAPI* configure)(Udp4Protocol* self, const Udp4ConfigData* udp_config_data);
  Status(EFIAPI* groups)(Udp4Protocol* self, bool join_flag, Ipv4Address* multicast_address);
  Status(EFIAPI* routes)(Udp4Protocol* self, bool delete_route, Ipv4Address* subnet_address, Ipv4Address* subnet_mask,
                         Ipv4Address* gateway_address);
  Status(EFIAPI* transmit)(Udp4Protocol* self, Udp4CompletionToken* token);
  Status(EFIAPI* receive)(Udp4Protocol* self, Udp4CompletionToken* token);
  Status(EFIAPI* cancel)(Udp4Protocol* self, Udp4CompletionToken* token);
  Status(EFIAPI* poll)(Udp4Protocol* self);
};
static_assert(sizeof(Udp4Protocol) == 64);

struct Udp4ServiceBinding : ServiceBindingProtocol {
  static constexpr Guid kGuid = Udp4Protocol::kServiceBindingGuid;
};

}  // namespace kova::efi
