#pragma once
// The record that the updater's PPPoE client publishes once IPCP is up, for the board's network-interface filter
// that wraps IPv4 in session frames. Its byte order is mixed, as its consumers read it.

#include "platform/efi/base.h"

namespace kova::efi {

struct [[gnu::packed]] KovaPppoeData {
  static constexpr Guid kGuid = {0xA9ED37BF, 0x4A20, 0x469B, {0x86, 0xC2, 0xB9, 0x0F, 0xB6, 0xF3, 0xF7, 0xF4}};
  static constexpr uint16_t kEtherTypeSession = 0x8864;
  static constexpr uint16_t kPppIp = 0x0021;

  uint8_t connected;  // 1 while the session carries IP
  uint8_t client_mac[6];
  uint8_t server_mac[6];
  uint8_t reserved;
  uint16_t ether_type;  // host byte order
  uint8_t version_and_type;
  uint8_t code;
  uint16_t session_id;    // wire byte order
  uint16_t ppp_protocol;  // host byte order
};
static_assert(offsetof(KovaPppoeData, server_mac) == 7);
static_assert(offsetof(KovaPppoeData, ether_type) == 14);
static_assert(offsetof(KovaPppoeData, session_id) == 18);
static_assert(sizeof(KovaPppoeData) == 22);

}  // namespace kova::efi
