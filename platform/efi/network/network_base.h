#pragma once
// What the firmware's network protocols share: addresses, the service binding that makes their children, and the
// simple network mode that MNP and the protocols above it report.

#include "platform/efi/base.h"

namespace kova::efi {

struct Ipv4Address {
  uint8_t addr[4];
  friend constexpr bool operator==(const Ipv4Address&, const Ipv4Address&) = default;
};
static_assert(sizeof(Ipv4Address) == 4 && alignof(Ipv4Address) == 1);

struct MacAddress {
  uint8_t addr[32];
};
static_assert(sizeof(MacAddress) == 32);

union IpAddress {
  uint32_t addr[4];
  Ipv4Address v4;
  uint8_t v6[16];
};
static_assert(sizeof(IpAddress) == 16);

// Makes and destroys the per-user children of a network service on its controller.
struct ServiceBindingProtocol {
  Status(EFIAPI* create_child)(ServiceBindingProtocol* self, Handle* child_handle);
  Status(EFIAPI* destroy_child)(ServiceBindingProtocol* self, Handle child_handle);
};
static_assert(sizeof(ServiceBindingProtocol) == 16);

inline constexpr size_t kMaxMulticastFilters = 16;

struct SimpleNetworkMode {
  uint32_t state;
  uint32_t hw_address_size;
  uint32_t media_header_size;
  uint32_t max_packet_size;
  uint32_t nv_ram_size;
  uint32_t nv_ram_access_size;
  uint32_t receive_filter_mask;
  uint32_t receive_filter_setting;
  uint32_t max_mcast_filter_count;
  uint32_t mcast_filter_count;
  MacAddress mcast_filter[kMaxMulticastFilters];
  MacAddress current_address;
  MacAddress broadcast_address;
  MacAddress permanent_address;
  uint8_t if_type;
  bool mac_address_changeable;
  bool multiple_tx_supported;
  bool media_present_supported;
  bool media_present;
};
static_assert(offsetof(SimpleNetworkMode, mcast_filter) == 40);
static_assert(offsetof(SimpleNetworkMode, current_address) == 552);
static_assert(offsetof(SimpleNetworkMode, if_type) == 648);
static_assert(sizeof(SimpleNetworkMode) == 656);

// The network interface itself, beneath MNP. A transmit with a header size of 0 sends the buffer as it stands;
// otherwise the interface writes the media header from the addresses and the protocol. GetStatus hands back the
// buffers whose transmission is over, by the pointers that Transmit was given.
struct SimpleNetworkProtocol {
  static constexpr Guid kGuid = {0xA19832B9, 0xAC25, 0x11D3, {0x9A, 0x2D, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
  using Simple = Status(EFIAPI*)(SimpleNetworkProtocol* self);

  uint64_t revision;
  Simple start;
  Simple stop;
  Status(EFIAPI* initialize)(SimpleNetworkProtocol* self, uint64_t extra_rx_buffer_size, uint64_t extra_tx_buffer_size);
  Status(EFIAPI* reset)(SimpleNetworkProtocol* self, bool extended_verification);
  Simple shutdown;
  Status(EFIAPI* receive_filters)(SimpleNetworkProtocol* self, uint32_t enable, uint32_t disable, bool reset_filter,
                                  uint64_t filter_count, MacAddress* filter);
  Status(EFIAPI* station_address)(SimpleNetworkProtocol* self, bool reset, MacAddress* address);
  Status(EFIAPI* statistics)(SimpleNetworkProtocol* self, bool reset, uint64_t* size, void* table);
  Status(EFIAPI* mcast_ip_to_mac)(SimpleNetworkProtocol* self, bool ipv6, IpAddress* ip, MacAddress* mac);
  Status(EFIAPI* nv_data)(SimpleNetworkProtocol* self, bool read, uint64_t offset, uint64_t size, void* buffer);
  Status(EFIAPI* get_status)(SimpleNetworkProtocol* self, uint32_t* interrupt_status, void** tx_buffer);
  Status(EFIAPI* transmit)(SimpleNetworkProtocol* self, uint64_t header_size, uint64_t buffer_size, void* buffer,
                           MacAddress* source, MacAddress* destination, uint16_t* protocol);
  Status(EFIAPI* receive)(SimpleNetworkProtocol* self, uint64_t* header_size, uint64_t* buffer_size, void* buffer,
                          MacAddress* source, MacAddress* destination, uint16_t* protocol);
  Event wait_for_packet;
  SimpleNetworkMode* mode;
};
static_assert(offsetof(SimpleNetworkProtocol, get_status) == 88);
static_assert(offsetof(SimpleNetworkProtocol, transmit) == 96);
static_assert(offsetof(SimpleNetworkProtocol, mode) == 120);

// A fragment of a packet, as UDP4, TCP4 and MNP take and give them.
struct FragmentData {
  uint32_t fragment_length;
  void* fragment_buffer;
};
static_assert(sizeof(FragmentData) == 16);

}  // namespace kova::efi
