#pragma once
// The boot hot keys: the "Key####" options, each a key combination and the Boot#### option that it starts. They are
// collected into the table that the POST hot-key poll compares key strokes with.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/bytes.h"

namespace kova::post {

struct BootHotKeyEntry {
  uint16_t scan_code = 0;
  char16_t unicode_char = 0;
  uint32_t shift_state = 0;  // 0x80000000 valid; 0x3 shift, 0xC control, 0x30 alt, 0xC0 logo, 0x100 menu, 0x200 sysrq
  uint16_t boot_option = 0;
  uint32_t boot_option_crc = 0;
};

class BootHotKeyTable {
 public:
  void Clear() { entries_.clear(); }
  // Adds the entry of one "Key####" variable; ignored when it is malformed or its target changed since.
  void Collect(std::u16string_view name);
  const std::vector<BootHotKeyEntry>& entries() const { return entries_; }

 private:
  std::vector<BootHotKeyEntry> entries_;
};

BootHotKeyTable& GetBootHotKeyTable();

// The entry that a key option's bytes give, checked against the CRC32 of its target's value; none when the option
// is shorter than its keys, or the CRC is 0 or differs.
std::optional<BootHotKeyEntry> HotKeyFromOption(ByteView key_option, uint32_t target_crc);

// Announces key support in "BootOptionSupport" and collects every "Key####" option.
void InitBootHotKeys();

}  // namespace kova::post
