#include "post/boot/boot_hot_keys.h"

#include "common/byte_reader.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/variable.h"
#include "post/boot/load_option.h"

namespace kova::post {
namespace {

constexpr uint32_t kShiftValid = 0x80000000;
constexpr uint32_t kKeySupport = 0x01;
constexpr uint32_t kDefaultSupportAttributes = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

// Key data bits 8-13 and the shift-state bits that each selects.
constexpr struct {
  uint32_t key_data_bit;
  uint32_t shift_bits;
} kShiftBits[] = {{1u << 8, 0x3},   {1u << 9, 0xC},    {1u << 10, 0x30},
                  {1u << 11, 0xC0}, {1u << 12, 0x100}, {1u << 13, 0x200}};

uint32_t Crc32(ByteView data) {
  uint32_t crc = 0;
  efi::BootServices* bs = GetBootServices();
  if (bs == nullptr || data.empty() || bs->calculate_crc32(data.data(), data.size(), &crc) != Status::kSuccess) {
    return 0;
  }
  return crc;
}

}  // namespace

BootHotKeyTable& GetBootHotKeyTable() {
  static BootHotKeyTable table;
  return table;
}

std::optional<BootHotKeyEntry> HotKeyFromOption(ByteView key_option, uint32_t target_crc) {
  ByteReader reader(key_option);
  const auto key_data = reader.Read<uint32_t>();
  const auto crc = reader.Read<uint32_t>();
  const auto boot_option = reader.Read<uint16_t>();
  if (!key_data || !crc || !boot_option) return std::nullopt;
  const uint32_t count = *key_data >> 30;
  if (reader.remaining() < 4 * size_t{count}) return std::nullopt;
  if (target_crc == 0 || target_crc != *crc) return std::nullopt;

  BootHotKeyEntry entry;
  entry.shift_state = kShiftValid;
  for (const auto& bit : kShiftBits) {
    if ((*key_data & bit.key_data_bit) != 0) entry.shift_state |= bit.shift_bits;
  }
  entry.boot_option = *boot_option;
  entry.boot_option_crc = *crc;
  // The keys of one option are combined into one (F1 with F2 fires on their OR).
  for (uint32_t i = 0; i < count; ++i) {
    entry.scan_code |= *reader.Read<uint16_t>();
    entry.unicode_char |= *reader.Read<char16_t>();
  }
  return entry;
}

void BootHotKeyTable::Collect(std::u16string_view name) {
  const auto key = ReadVariable(name, efi::kGlobalVariableGuid);
  if (!key || key->data.size() < 10) return;
  const uint16_t target = LoadUnaligned<uint16_t>(&key->data[8]);
  const auto boot = ReadVariable(FormatOptionName(OptionKind::kBoot, target), efi::kGlobalVariableGuid);
  if (!boot) return;
  if (const auto entry = HotKeyFromOption(key->data, Crc32(boot->data))) entries_.push_back(*entry);
}

void InitBootHotKeys() {
  BootHotKeyTable& table = GetBootHotKeyTable();
  table.Clear();
  auto support = ReadVariable(u"BootOptionSupport", efi::kGlobalVariableGuid);
  uint32_t bits = 0;
  uint32_t attributes = kDefaultSupportAttributes;
  if (support) {
    attributes = support->attributes;
    if (support->data.size() >= 4) bits = LoadUnaligned<uint32_t>(support->data.data());
  }
  // A firmware that keeps the variable locked refuses the write; the other bits stay as they are.
  WriteVariableAs(u"BootOptionSupport", efi::kGlobalVariableGuid, attributes, bits | kKeySupport);

  auto names = ListVariables();
  if (!names) return;
  for (const VariableName& v : *names) {
    if (v.guid != efi::kGlobalVariableGuid) continue;
    if (const auto option = ParseOptionName(v.name); option && option->kind == OptionKind::kKey) table.Collect(v.name);
  }
}

}  // namespace kova::post
