#pragma once
// TCP over IPv4: one child is one connection.

#include "platform/efi/network/managed_network.h"
#include "platform/efi/network/transport.h"

namespace kova::efi {

struct Tcp4AccessPoint {
  Ipv4Endpoints endpoints;
  bool active_flag;
};
static_assert(offsetof(Tcp4AccessPoint, endpoints.station_port) == 10);
static_assert(offsetof(Tcp4AccessPoint, endpoints.remote_port) == 16);
static_assert(offsetof(Tcp4AccessPoint, active_flag) == 18);
static_assert(sizeof(Tcp4AccessPoint) == 20);

struct Tcp4Option {
  uint32_t receive_buffer_size;
  uint32_t send_buffer_size;
  uint32_t max_syn_back_log;
  uint32_t connection_timeout;
  uint32_t data_retries;
  uint32_t fin_timeout;
  uint32_t time_wait_timeout;
  uint32_t keep_alive_probes;
  uint32_t keep_alive_time;
  uint32_t keep_alive_interval;
  bool enable_nagle;
  bool enable_time_stamp;
  bool enable_window_scaling;
  bool enable_selective_ack;
  bool enable_path_mtu_discovery;
};
static_assert(offsetof(Tcp4Option, enable_nagle) == 40);
static_assert(sizeof(Tcp4Option) == 48);

struct Tcp4ConfigData {
  uint8_t type_of_service;
  uint8_t time_to_live;
  Tcp4AccessPoint access_point;
  Tcp4Option* control_option;
};
static_assert(offsetof(Tcp4ConfigData, access_point) == 2);
static_assert(offsetof(Tcp4ConfigData, control_option) == 24);
static_assert(sizeof(Tcp4ConfigData) == 32);

enum class Tcp4ConnectionState : uint32_t {
  kClosed = 0,
  kListen = 1,
  kSynSent = 2,
  kSynReceived = 3,
  kEstablished = 4,
  kFinWait1 = 5,
  kFinWait2 = 6,
  kClosing = 7,
  kTimeWait = 8,
  kCloseWait = 9,
  kLastAck = 10,
};

using Tcp4CompletionToken = CompletionToken;

struct Tcp4ConnectionToken {
  Tcp4CompletionToken completion_token;
};

struct Tcp4ReceiveData {
  bool urgent_flag;
  uint32_t data_length;
  uint32_t fragment_count;
  FragmentData fragment_table[1];
};
static_assert(offsetof(Tcp4ReceiveData, fragment_table) == 16);
static_assert(sizeof(Tcp4ReceiveData) == 32);

struct Tcp4TransmitData {
  bool push;
  bool urgent;
  uint32_t data_length;
  uint32_t fragment_count;
  FragmentData fragment_table[1];
};
static_assert(offsetof(Tcp4TransmitData, data_length) == 4);
static_assert(offsetof(Tcp4TransmitData, fragment_table) == 16);
static_assert(sizeof(Tcp4TransmitData) == 32);

using Tcp4IoToken = IoToken<Tcp4ReceiveData, Tcp4TransmitData>;
static_assert(sizeof(Tcp4IoToken) == 24);

struct Tcp4CloseToken {
  Tcp4CompletionToken completion_token;
  bool abort_on_close;
};
static_assert(sizeof(Tcp4CloseToken) == 24);

struct Tcp4Protocol {
  static constexpr Guid kGuid = {0x65530BC7, 0xA359, 0x410F, {0xB0, 0x10, 0x5A, 0xAD, 0xC7, 0xEC, 0x2B, 0x62}};
  static constexpr Guid kServiceBindingGuid = {
      0x00720665, 0x67EB, 0x4A99, {0xBA, 0xF7, 0xD3, 0xC3, 0x3A, 0x1C, 0x7C, 0xC9}};

  Status(EFIAPI* get_mode_data)(Tcp4Protocol* self, Tcp4ConnectionState* tcp4_state, Tcp4ConfigData* tcp4_config_data,
                                void* ip4_mode_data, ManagedNetworkConfigData* mnp_config_data,
                                SimpleNetworkMode* snp_mode_data);
  Status(EFIAPI* configure)(Tcp4Protocol* self, const Tcp4ConfigData* tcp_config_data);
  Status(EFIAPI* routes)(Tcp4Protocol* self, bool delete_route, Ipv4Address* subnet_address, Ipv4Address* subnet_mask,
                         Ipv4Address* gateway_address);
  Status(EFIAPI* connect)(Tcp4Protocol* self, Tcp4ConnectionToken* connection_token);
  Status(EFIAPI* accept)(Tcp4Protocol* self, void* listen_token);
  Status(EFIAPI* transmit)(Tcp4Protocol* self, Tcp4IoToken* token);
  Status(EFIAPI* receive)(Tcp4Protocol* self, Tcp4IoToken* token);
  Status(EFIAPI* close)(Tcp4Protocol* self, Tcp4CloseToken* close_token);
  Status(EFIAPI* cancel)(Tcp4Protocol* self, Tcp4CompletionToken* token);
  Status(EFIAPI* poll)(Tcp4Protocol* self);
};
static_assert(sizeof(Tcp4Protocol) == 80);

struct Tcp4ServiceBinding : ServiceBindingProtocol {
  static constexpr Guid kGuid = Tcp4Protocol::kServiceBindingGuid;
};

}  // namespace kova::efi
