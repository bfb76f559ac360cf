#pragma once
// IPv4: the IP4 protocol (held open beside PPPoE), the IP4 Config2 policy and addresses, and the address record
// that the old IP4 Config protocol defined, which the network client still uses to hand a link's configuration on.

#include "platform/efi/network/network_base.h"

namespace kova::efi {

struct Ip4RouteTable {
  Ipv4Address subnet_address;
  Ipv4Address subnet_mask;
  Ipv4Address gateway_address;
};
static_assert(sizeof(Ip4RouteTable) == 12);

// The station's address, its mask and its routes. Only the record is used; no instance of its protocol is needed.
struct Ip4IpConfigData {
  Ipv4Address station_address;
  Ipv4Address subnet_mask;
  uint32_t route_table_size;
  Ip4RouteTable* route_table;
};
static_assert(offsetof(Ip4IpConfigData, route_table_size) == 8);
static_assert(offsetof(Ip4IpConfigData, route_table) == 16);
static_assert(sizeof(Ip4IpConfigData) == 24);

// The calls of IP4 itself; the client only opens it, so they are declared as untyped entries in their order.
struct Ip4Protocol {
  static constexpr Guid kGuid = {0x41D94CD2, 0x35B6, 0x455A, {0x82, 0x58, 0xD4, 0xE5, 0x13, 0x34, 0xAA, 0xDD}};
  static constexpr Guid kServiceBindingGuid = {
      0xC51711E7, 0xB4BF, 0x404A, {0xBF, 0xB8, 0x0A, 0x04, 0x8E, 0xF1, 0xFF, 0xE4}};

  void* get_mode_data;
  void* configure;
  void* groups;
  void* routes;
  void* transmit;
  void* receive;
  void* cancel;
  Status(EFIAPI* poll)(Ip4Protocol* self);
};
static_assert(sizeof(Ip4Protocol) == 64);

struct Ip4ServiceBinding : ServiceBindingProtocol {
  static constexpr Guid kGuid = Ip4Protocol::kServiceBindingGuid;
};

enum class Ip4Config2DataType : uint32_t {
  kInterfaceInfo = 0,
  kPolicy = 1,
  kManualAddress = 2,
  kGateway = 3,
  kDnsServer = 4,
};

enum class Ip4Config2Policy : uint32_t { kStatic = 0, kDhcp = 1 };

struct Ip4Config2ManualAddress {
  Ipv4Address address;
  Ipv4Address subnet_mask;
};
static_assert(sizeof(Ip4Config2ManualAddress) == 8);

struct Ip4Config2Protocol {
  static constexpr Guid kGuid = {0x5B446ED1, 0xE30B, 0x4FAA, {0x87, 0x1A, 0x36, 0x54, 0xEC, 0xA3, 0x60, 0x80}};

  Status(EFIAPI* set_data)(Ip4Config2Protocol* self, Ip4Config2DataType data_type, uint64_t data_size,
                           const void* data);
  Status(EFIAPI* get_data)(Ip4Config2Protocol* self, Ip4Config2DataType data_type, uint64_t* data_size, void* data);
  Status(EFIAPI* register_data_notify)(Ip4Config2Protocol* self, Ip4Config2DataType data_type, Event event);
  Status(EFIAPI* unregister_data_notify)(Ip4Config2Protocol* self, Ip4Config2DataType data_type, Event event);
};
static_assert(sizeof(Ip4Config2Protocol) == 32);

}  // namespace kova::efi
