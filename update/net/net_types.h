#pragma once
// Addresses as they travel on the wire, compared and copied as plain values.

#include <array>
#include <cstdint>

namespace kova::update {

using Ipv4Address = std::array<uint8_t, 4>;
using MacAddress = std::array<uint8_t, 6>;

inline constexpr Ipv4Address kAnyAddress = {0, 0, 0, 0};
inline constexpr MacAddress kBroadcastMac = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

}  // namespace kova::update
