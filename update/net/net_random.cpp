#include "update/net/net_random.h"

namespace kova::update {

uint32_t NetRandom16::Next(const efi::Time& now) {
  const uint32_t clock = static_cast<uint32_t>(static_cast<uint8_t>(~now.hour)) << 24 |
                         static_cast<uint32_t>(static_cast<uint8_t>(~now.day)) << 16 |
                         static_cast<uint32_t>(static_cast<uint8_t>(~now.minute)) << 8 |
                         static_cast<uint8_t>(~now.second);
  uint32_t value = clock ^ (static_cast<uint32_t>(now.year) << 7) ^ now.nanosecond;
  if (has_last_ && (value & 0xFFFF) == (last_ & 0xFFFF)) value = (value & 0xFFFF0000) | ((last_ + 1) & 0xFFFF);
  last_ = value;
  has_last_ = true;
  return value;
}

}  // namespace kova::update
