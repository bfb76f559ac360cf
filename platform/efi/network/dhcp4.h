#pragma once
// The DHCP4 client of the firmware: one child obtains and holds a lease for its controller.

#include "platform/efi/network/network_base.h"

namespace kova::efi {

enum class Dhcp4State : uint32_t {
  kStopped = 0,
  kInit = 1,
  kSelecting = 2,
  kRequesting = 3,
  kBound = 4,
  kRenewing = 5,
  kRebinding = 6,
  kInitReboot = 7,
  kRebooting = 8,
};

// One option as it stands in a packet: code, length, data.
struct Dhcp4PacketOption {
  uint8_t op_code;
  uint8_t length;
  uint8_t data[1];
};
static_assert(sizeof(Dhcp4PacketOption) == 3);

struct Dhcp4ConfigData {
  uint32_t discover_try_count;
  uint32_t* discover_timeout;
  uint32_t request_try_count;
  uint32_t* request_timeout;
  Ipv4Address client_address;
  void* dhcp4_callback;  // not used here: no packet is inspected on its way
  void* callback_context;
  uint32_t option_count;
  Dhcp4PacketOption** option_list;
};
static_assert(offsetof(Dhcp4ConfigData, client_address) == 32);
static_assert(offsetof(Dhcp4ConfigData, option_count) == 56);
static_assert(sizeof(Dhcp4ConfigData) == 72);

struct Dhcp4ModeData {
  Dhcp4State state;
  Dhcp4ConfigData config_data;
  Ipv4Address client_address;
  MacAddress client_mac_address;
  Ipv4Address server_address;
  Ipv4Address router_address;
  Ipv4Address subnet_mask;
  uint32_t lease_time;
  void* reply_packet;
};
static_assert(offsetof(Dhcp4ModeData, client_address) == 80);
static_assert(offsetof(Dhcp4ModeData, router_address) == 120);
static_assert(offsetof(Dhcp4ModeData, lease_time) == 128);
static_assert(sizeof(Dhcp4ModeData) == 144);

struct Dhcp4Protocol {
  static constexpr Guid kGuid = {0x8A219718, 0x4EF5, 0x4761, {0x91, 0xC8, 0xC0, 0xF0, 0x4B, 0xDA, 0x9E, 0x56}};
  static constexpr Guid kServiceBindingGuid = {
      0x9D9A39D8, 0xBD42, 0x4A73, {0xA4, 0xD5, 0x8E, 0xE9, 0x4B, 0xE1, 0x13, 0x80}};

  Status(EFIAPI* get_mode_data)(Dhcp4Protocol* self, Dhcp4ModeData* dhcp4_mode_data);
  Status(EFIAPI* configure)(Dhcp4Protocol* self, const Dhcp4ConfigData* dhcp4_cfg_data);
  Status(EFIAPI* start)(Dhcp4Protocol* self, Event completion_event);
  Status(EFIAPI* renew_rebind)(Dhcp4Protocol* self, bool rebind_request, Event completion_event);
  Status(EFIAPI* release)(Dhcp4Protocol* self);
  Status(EFIAPI* stop)(Dhcp4Protocol* self);
  void* build;
  void* transmit_receive;
  void* parse;
};
static_assert(sizeof(Dhcp4Protocol) == 72);

struct Dhcp4ServiceBinding : ServiceBindingProtocol {
  static constexpr Guid kGuid = Dhcp4Protocol::kServiceBindingGuid;
};

}  // namespace kova::efi
