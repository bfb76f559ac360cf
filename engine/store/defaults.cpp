#include "engine/store/defaults.h"

#include <algorithm>

#include "engine/hooks/hooks.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

namespace vi = variable_index;

// Bytes 0-79 of the password record hold both passwords.
constexpr size_t kPasswordFields = 80;

std::optional<Bytes> ReadNamed(std::u16string_view name, const efi::Guid& guid) {
  auto variable = ReadVariable(name, guid);
  if (!variable || variable->data.empty()) return std::nullopt;
  return std::move(variable->data);
}

// Places every control default of the current pages in both copies.
void ApplyControlDefaults() {
  const EngineTables* tables = GetEngineTables();
  if (!tables) return;
  for (const PageRecord& page : tables->pages()) {
    if (page.hii_handle != 0) PlaceControlDefaults(page);
  }
}

void ApplyImage(std::u16string_view name, CacheEntries& copy) {
  const auto image = ReadNamed(name, kDefaultsImageGuid);
  if (!image) return;
  const VrecStore store(*image);
  for (uint32_t index = 0; index < copy.size(); ++index) ApplyStoreDefault(index, store, copy[index]);
}

}  // namespace

Result<CacheEntries> BuildDefaultsFromControlRecords(uint32_t flags) {
  auto copy = CopyNvramSnapshot();
  if (!copy) return copy.status();
  const EngineTables* tables = GetEngineTables();
  const auto& seams = GetStoreSeams();
  if (!tables || !tables->controls() || !seams.question_offset) return copy;
  const auto& controls = *tables->controls();
  const auto variables = tables->variables();
  for (const PageRecord& page : tables->pages()) {
    if (page.hii_handle == 0) continue;
    for (const uint32_t position : page.controls) {
      if (position >= controls.size()) continue;
      const ControlRecord& control = controls[position];
      const uint32_t index = control.variable_index;
      if (control.standard_default.empty() || index >= variables.size() || index >= copy->size() ||
          IsDirectNvramVariable(index, variables[index])) {
        continue;
      }
      const auto offset = seams.question_offset(control);
      if (!offset) continue;
      const Bytes& block = (flags & kManufacturingBlocks) ? control.manufacturing_default : control.standard_default;
      const size_t width = seams.storage_width ? seams.storage_width(control) : block.size();
      (void)CacheAccess(CacheOp::kSet, *copy, index, *offset, ByteView(block).first(std::min(width, block.size())));
    }
  }
  return copy;
}

void ApplyStoreDefault(uint32_t index, const VrecStore& store, Bytes& entry) {
  const EngineTables* tables = GetEngineTables();
  if (!tables || index >= tables->variables().size()) return;
  const VariableRecord& record = tables->variables()[index];
  const auto found = store.Lookup(record.name, record.vendor_guid);
  if (!found) return;
  Bytes value(found->begin(), found->end());
  if (index == vi::kPasswords && value.size() > kPasswordFields && entry.size() > kPasswordFields) {
    std::copy_n(entry.begin(), kPasswordFields, value.begin());
  }
  if (value.size() > entry.size()) {
    entry = std::move(value);
  } else {
    std::copy(value.begin(), value.end(), entry.begin());
  }
}

Status LoadDefaultsFromStore() {
  VariableCache& cache = GetVariableCache();
  const EngineTables* tables = GetEngineTables();
  const size_t count = tables ? tables->variables().size() : 0;
  cache.manufacturing.assign(count, Bytes());
  cache.standard.assign(count, Bytes());
  for (uint32_t index = 0; index < count; ++index) {
    cache.standard[index] = ReadListedVariable(index);
    cache.manufacturing[index] = cache.standard[index];
  }
  ApplyControlDefaults();
  ApplyImage(kStandardDefaultsName, cache.standard);
  ApplyImage(kManufacturingDefaultsName, cache.manufacturing);
  cache.defaults_loaded = true;
  return Status::kSuccess;
}

std::optional<Bytes> AlignDefaultLegacyDevOrder(ByteView defaults) {
  const auto table = BbsTable();
  if (table.empty() || defaults.empty()) return std::nullopt;
  const auto current = ReadVariable(u"LegacyDevOrder", kLegacyDevOrderGuid);
  if (!current || current->data.size() != defaults.size()) return std::nullopt;
  return AlignLegacyGroups(defaults, current->data, UsbBbsIndices(table));
}

Status LoadDefaultsCopies() {
  if (const Status status = LoadDefaultsFromStore(); IsError(status)) return status;
  VariableCache& cache = GetVariableCache();
  const size_t count = cache.standard.size();
  // The orders of the manufacturing copy stay empty: loading those defaults leaves the cached orders alone.
  for (const uint32_t index : {vi::kBootOrder, vi::kLegacyDevOrder, vi::kDriverOrder}) {
    if (index >= count) continue;
    cache.standard[index].clear();
    cache.manufacturing[index].clear();
  }
  cache.language_at_load = ReadListedVariable(vi::kLanguage);

  if (vi::kBootOrder < count) {
    if (auto order = ReadNamed(u"DefaultBootOrder", kDefaultBootOrderGuid)) cache.standard[vi::kBootOrder] = *order;
  }
  if (vi::kDriverOrder < count) {
    if (auto order = ReadNamed(u"DefaultDriverOrder", kDefaultDriverOrderGuid)) {
      cache.standard[vi::kDriverOrder] = *order;
    }
  }
  if (vi::kLegacyDevOrder < count) {
    if (const auto order = ReadNamed(u"DefaultLegacyDevOrder", kDefaultLegacyDevOrderGuid)) {
      cache.standard[vi::kLegacyDevOrder] = AlignDefaultLegacyDevOrder(*order).value_or(Bytes());
    }
  }
  InvokeHook(HookId::kDefaultsReady, nullptr);
  return Status::kSuccess;
}

}  // namespace kova::engine
