#include "engine/settings/user_defaults.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "engine/hooks/hooks.h"
#include "engine/settings/save_discard.h"
#include "engine/store/variable_cache.h"

namespace kova::engine {
namespace {

namespace vi = variable_index;

// Left out of the image: the image itself, the front end's handle list and the orders with their bookkeeping.
bool LeftOut(uint32_t index) {
  return index == vi::kUserDefaults || index == vi::kHandleList || index == vi::kBootOrder ||
         index == vi::kLegacyDevOrder || index == vi::kBootOptionCount || index == vi::kBootMenuCount;
}

bool Names(const VariableRecord& record, const UserDefaultsRecord& saved) {
  return record.vendor_guid == saved.guid && record.name == saved.name;
}

}  // namespace

Bytes EncodeUserDefaults(const std::vector<UserDefaultsRecord>& records) {
  Bytes image;
  AppendBytes(image, static_cast<uint32_t>(records.size()));
  for (const UserDefaultsRecord& record : records) {
    AppendBytes(image, record.index);
    AppendBytes(image, static_cast<uint16_t>(record.value.size()));
    AppendBytes(image, record.guid);
    Bytes name(UserDefaultsRecord::kNameBytes, 0);
    const size_t units = std::min(record.name.size(), UserDefaultsRecord::kNameBytes / 2 - 1);
    std::memcpy(name.data(), record.name.data(), units * 2);
    AppendBytes(image, ByteView(name));
    AppendBytes(image, ByteView(record.value));
  }
  return image;
}

std::vector<UserDefaultsRecord> ParseUserDefaults(ByteView image) {
  std::vector<UserDefaultsRecord> records;
  ByteReader reader(image);
  const auto count = reader.Read<uint32_t>();
  if (!count) return records;
  for (uint32_t i = 0; i < *count; ++i) {
    const auto index = reader.Read<uint32_t>();
    const auto size = reader.Read<uint16_t>();
    const auto guid = reader.Read<efi::Guid>();
    const auto name = reader.ReadBytes(UserDefaultsRecord::kNameBytes);
    if (!index || !size || !guid || !name) break;
    const auto value = reader.ReadBytes(*size);
    if (!value) break;
    UserDefaultsRecord record{*index, *guid, {}, Bytes(value->begin(), value->end())};
    for (size_t at = 0; at + 1 < name->size(); at += 2) {
      const char16_t unit = LoadUnaligned<char16_t>(&(*name)[at]);
      if (unit == 0) break;
      record.name.push_back(unit);
    }
    records.push_back(std::move(record));
  }
  return records;
}

void SaveUserDefaults() {
  VariableCache& cache = GetVariableCache();
  const EngineTables* tables = GetEngineTables();
  if (!cache.entries || !tables || cache.entries->size() <= vi::kUserDefaults) return;
  const auto variables = tables->variables();
  std::vector<UserDefaultsRecord> records;
  for (uint32_t index = 0; index < variables.size() && index < cache.entries->size(); ++index) {
    if (LeftOut(index)) continue;
    const Bytes& value = (*cache.entries)[index];
    records.push_back({index, variables[index].vendor_guid, variables[index].name,
                       value.size() <= 0xFFFF ? value : Bytes()});
  }
  (*cache.entries)[vi::kUserDefaults] = EncodeUserDefaults(records);
  (void)WriteListedVariable(vi::kUserDefaults, (*cache.entries)[vi::kUserDefaults]);
}

void RestoreUserDefaults() {
  VariableCache& cache = GetVariableCache();
  const EngineTables* tables = GetEngineTables();
  if (!cache.entries || !tables || cache.entries->size() <= vi::kUserDefaults) return;
  if ((*cache.entries)[vi::kUserDefaults].empty()) return;
  const auto variables = tables->variables();
  CacheEntries& entries = *cache.entries;
  const Bytes image = entries[vi::kUserDefaults];
  for (const UserDefaultsRecord& saved : ParseUserDefaults(image)) {
    if (saved.value.empty() || LeftOut(saved.index)) continue;
    if (saved.index < variables.size() && saved.index < entries.size() &&
        entries[saved.index].size() == saved.value.size() && Names(variables[saved.index], saved)) {
      entries[saved.index] = saved.value;
      continue;
    }
    // The variable moved: the one with the same GUID and name takes the value when it still has that size.
    for (uint32_t index = 0; index < variables.size() && index < entries.size(); ++index) {
      if (!LeftOut(index) && Names(variables[index], saved) && variables[index].size == saved.value.size()) {
        entries[index] = saved.value;
        break;
      }
    }
  }
  InvokeHook(HookId::kUserDefaultsRestored, nullptr);
  ResetNeeded = true;
}

}  // namespace kova::engine
