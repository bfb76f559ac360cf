#include "engine/settings/user_defaults.h"

#include <algorithm>
#include <cstring>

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

void SaveUserDefaults() {
  VariableCache& cache = GetVariableCache();
  const EngineTables* tables = GetEngineTables();
  if (!cache.entries || !tables || cache.entries->size() <= vi::kUserDefaults) return;
  const auto variables = tables->variables();
  std::vector<UserDefaultsRecord> records;
  for (uint32_t index = 0; index < variables.size() && index < cache.entries->size(); ++index) {
    if (LeftOut(index)) continue;
    const Bytes& value = (*cache.entries)[index];
    records.push_back(
        {index, variables[index].vendor_guid, variables[index].name, value.size() <= 0xFFFF ? value : Bytes()});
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
