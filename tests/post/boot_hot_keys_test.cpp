#include "post/boot/boot_hot_keys.h"

#include <gtest/gtest.h>

#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"
#include "tests/firmware/test_firmware.h"

namespace kova::post {
namespace {

Bytes KeyOption(uint32_t key_data, uint32_t crc, uint16_t target, std::vector<std::pair<uint16_t, char16_t>> keys) {
  Bytes out;
  AppendBytes(out, key_data | static_cast<uint32_t>(keys.size()) << 30);
  AppendBytes(out, crc);
  AppendBytes(out, target);
  for (const auto& [scan, c] : keys) {
    AppendBytes(out, scan);
    AppendBytes(out, c);
  }
  return out;
}

Bytes Shortened(Bytes bytes, size_t by) {
  bytes.resize(bytes.size() - by);
  return bytes;
}

TEST(BootHotKeys, KeysAreCombinedAndCheckedAgainstTheirTarget) {
  const struct {
    const char* what;
    Bytes option;
    uint32_t target_crc;
    std::optional<uint16_t> scan;
    uint32_t shift;
  } cases[] = {
      {"F1 and F2", KeyOption(0, 0x1234, 1, {{0x0B, 0}, {0x0C, 0}}), 0x1234, 0x0F, 0x80000000},
      {"with control and alt", KeyOption(0x600, 0x1234, 1, {{0, u'b'}}), 0x1234, 0, 0x8000003C},
      {"target changed", KeyOption(0, 0x1234, 1, {{0x0B, 0}}), 0x9999, std::nullopt, 0},
      {"no target", KeyOption(0, 0, 1, {{0x0B, 0}}), 0, std::nullopt, 0},
      {"shorter than its keys", Shortened(KeyOption(0, 0x1234, 1, {{1, 0}, {2, 0}}), 2), 0x1234, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto entry = HotKeyFromOption(c.option, c.target_crc);
    ASSERT_EQ(entry.has_value(), c.scan.has_value()) << c.what;
    if (!entry) continue;
    EXPECT_EQ(entry->scan_code, *c.scan) << c.what;
    EXPECT_EQ(entry->shift_state, c.shift) << c.what;
    EXPECT_EQ(entry->boot_option, 1);
  }
}

TEST(BootHotKeys, InitAnnouncesKeySupportAndCollectsTheOptions) {
  test::TestFirmware firmware;
  const Bytes boot = {1, 0, 0, 0, 4, 0, 'a', 0, 0, 0, 0x7F, 0xFF, 4, 0};
  firmware.variables().Put(u"Boot0003", kVariableNonVolatileAccess, boot);
  uint32_t crc = 0;
  ASSERT_EQ(GetBootServices()->calculate_crc32(boot.data(), boot.size(), &crc), Status::kSuccess);
  firmware.variables().Put(u"Key0001", kVariableNonVolatileAccess, KeyOption(0, crc, 3, {{0x0B, 0}}));
  firmware.variables().Put(u"Key0002", kVariableNonVolatileAccess, KeyOption(0, crc + 1, 3, {{0x0C, 0}}));
  InitBootHotKeys();
  ASSERT_EQ(GetBootHotKeyTable().entries().size(), 1u);
  EXPECT_EQ(GetBootHotKeyTable().entries()[0].scan_code, 0x0B);
  EXPECT_EQ(GetBootHotKeyTable().entries()[0].boot_option, 3);
}

}  // namespace
}  // namespace kova::post
