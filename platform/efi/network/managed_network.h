#pragma once
// The Managed Network Protocol: raw frames of one EtherType, shared with the other users of the controller.

#include "platform/efi/network/network_base.h"

namespace kova::efi {

struct ManagedNetworkConfigData {
  uint32_t received_queue_timeout_value;
  uint32_t transmit_queue_timeout_value;
  uint16_t protocol_type_filter;
  bool enable_unicast_receive;
  bool enable_multicast_receive;
  bool enable_broadcast_receive;
  bool enable_promiscuous_receive;
  bool flush_queues_on_reset;
  bool enable_receive_timestamps;
  bool disable_background_polling;
};
static_assert(offsetof(ManagedNetworkConfigData, protocol_type_filter) == 8);
static_assert(sizeof(ManagedNetworkConfigData) == 20);

struct ManagedNetworkReceiveData {
  Time timestamp;
  Event recycle_event;  // signalled to hand the data back
  uint32_t packet_length;
  uint32_t header_length;
  uint32_t address_length;
  uint32_t data_length;
  bool broadcast_flag;
  bool multicast_flag;
  bool promiscuous_flag;
  uint16_t protocol_type;
  void* destination_address;
  void* source_address;
  void* media_header;
  void* packet_data;
};
static_assert(offsetof(ManagedNetworkReceiveData, recycle_event) == 16);
static_assert(offsetof(ManagedNetworkReceiveData, protocol_type) == 44);
static_assert(offsetof(ManagedNetworkReceiveData, packet_data) == 72);
static_assert(sizeof(ManagedNetworkReceiveData) == 80);

// Without addresses, the fragments hold the whole frame, media header first.
struct ManagedNetworkTransmitData {
  MacAddress* destination_address;
  MacAddress* source_address;
  uint16_t protocol_type;
  uint32_t data_length;
  uint16_t header_length;
  uint16_t fragment_count;
  FragmentData fragment_table[1];
};
static_assert(offsetof(ManagedNetworkTransmitData, data_length) == 20);
static_assert(offsetof(ManagedNetworkTransmitData, fragment_count) == 26);
static_assert(offsetof(ManagedNetworkTransmitData, fragment_table) == 32);
static_assert(sizeof(ManagedNetworkTransmitData) == 48);

struct ManagedNetworkCompletionToken {
  Event event;
  Status status;
  union {
    ManagedNetworkReceiveData* rx_data;
    ManagedNetworkTransmitData* tx_data;
  } packet;
};
static_assert(sizeof(ManagedNetworkCompletionToken) == 24);

struct ManagedNetworkProtocol {
  static constexpr Guid kGuid = {0x7AB33A91, 0xACE5, 0x4326, {0xB5, 0x72, 0xE7, 0xEE, 0x33, 0xD3, 0x9F, 0x16}};
  static constexpr Guid kServiceBindingGuid = {
      0xF36FF770, 0xA7E1, 0x42CF, {0x9E, 0xD2, 0x56, 0xF0, 0xF2, 0x71, 0xF4, 0x4C}};

  Status(EFIAPI* get_mode_data)(ManagedNetworkProtocol* self, ManagedNetworkConfigData* mnp_config_data,
                                SimpleNetworkMode* snp_mode_data);
  Status(EFIAPI* configure)(ManagedNetworkProtocol* self, const ManagedNetworkConfigData* mnp_config_data);
  Status(EFIAPI* mcast_ip_to_mac)(ManagedNetworkProtocol* self, bool ipv6_flag, IpAddress* ip_address,
                                  MacAddress* mac_address);
  Status(EFIAPI* groups)(ManagedNetworkProtocol* self, bool join_flag, MacAddress* mac_address);
  Status(EFIAPI* transmit)(ManagedNetworkProtocol* self, ManagedNetworkCompletionToken* token);
  Status(EFIAPI* receive)(ManagedNetworkProtocol* self, ManagedNetworkCompletionToken* token);
  Status(EFIAPI* cancel)(ManagedNetworkProtocol* self, ManagedNetworkCompletionToken* token);
  Status(EFIAPI* poll)(ManagedNetworkProtocol* self);
};
static_assert(sizeof(ManagedNetworkProtocol) == 64);

struct ManagedNetworkServiceBinding : ServiceBindingProtocol {
  static constexpr Guid kGuid = ManagedNetworkProtocol::kServiceBindingGuid;
};

}  // namespace kova::efi
