#include "engine/store/variable_cache.h"

#include <algorithm>
#include <cstring>

#include "engine/hii/language_table.h"
#include "engine/hooks/hooks.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/order_list.h"
#include "engine/store/store_seams.h"
#include "platform/variable.h"

namespace kova::engine {

bool SettingsChanged = false;

namespace {

namespace vi = variable_index;

// Setup has been entered from this PostStatus on; the snapshot taken then stays until the next build.
constexpr uint8_t kSetupEnteredStatus = 4;

VariableCache Cache;

std::span<const VariableRecord> Variables() {
  const EngineTables* tables = GetEngineTables();
  return tables ? tables->variables() : std::span<const VariableRecord>();
}

const VariableRecord* RecordAt(uint32_t index) {
  const auto variables = Variables();
  return index < variables.size() ? &variables[index] : nullptr;
}

bool InQuietList(uint32_t index) {
  return index == 4 || (index >= 9 && index <= 15) || (index >= 17 && index <= 20) || index == 22 ||
         (index >= 24 && index <= 30);
}

void GrowTo(CacheEntries& entries, size_t count) {
  if (entries.size() < count) entries.resize(count);
}

uint32_t& AttributesOf(uint32_t index) {
  if (Cache.attributes.size() <= index) Cache.attributes.resize(index + 1, 0);
  return Cache.attributes[index];
}

std::span<BootOptionRecord> BootOptions() {
  const auto& seams = GetStoreSeams();
  return seams.boot_options ? seams.boot_options() : std::span<BootOptionRecord>();
}

std::span<BootOptionRecord> DriverOptions() {
  const auto& seams = GetStoreSeams();
  return seams.driver_options ? seams.driver_options() : std::span<BootOptionRecord>();
}

// Options that exist but are neither active nor hidden show as disabled slots.
void MarkInactiveOptions(Bytes& value, std::span<const BootOptionRecord> options) {
  if (options.empty()) return;
  const uint16_t marker = FreeOptionNumber(options);
  for (size_t at = 0; at + 1 < value.size(); at += 2) {
    const uint16_t number = LoadUnaligned<uint16_t>(&value[at]);
    const auto option =
        std::find_if(options.begin(), options.end(), [&](const BootOptionRecord& o) { return o.number == number; });
    if (option != options.end() && !option->active() && !option->hidden()) StoreUnaligned(&value[at], marker);
  }
}

// The value that a write becomes for the variables whose writes mean more than their bytes.
struct PreparedWrite {
  Bytes data;
  size_t offset = 0;
  // The value replaces the whole entry (the language).
  bool whole = false;
};

Result<PreparedWrite> PrepareSpecialWrite(uint32_t index, size_t offset, ByteView data) {
  switch (index) {
    case vi::kSetup:
      return Status::kUnsupported;
    case vi::kLanguage: {
      const auto& languages = GetLanguageTable();
      uint16_t position = 0;
      std::memcpy(&position, data.data(), std::min<size_t>(data.size(), 2));
      if (data.size() < 2 || position >= languages.size()) return Status::kInvalidParameter;
      const std::string& code = languages[position].code;
      PreparedWrite write{Bytes(code.begin(), code.end()), 0, true};
      write.data.push_back(0);
      return write;
    }
    case vi::kBootOrder:
    case vi::kDriverOrder: {
      const auto& seams = GetStoreSeams();
      if (!(index == vi::kBootOrder ? seams.boot_options : seams.driver_options) || data.size() < 2) {
        return Status::kInvalidParameter;
      }
      const auto options = index == vi::kBootOrder ? BootOptions() : DriverOptions();
      const uint16_t marker = FreeOptionNumber(options);
      const ByteView cached =
          Cache.entries && index < Cache.entries->size() ? ByteView((*Cache.entries)[index]) : ByteView();
      OrderList order = OrderFromBytes(cached, options.size(), marker);
      if (const Status status = ApplyOrderWrite(order, offset / 2, LoadUnaligned<uint16_t>(data.data()), marker);
          IsError(status)) {
        // A slot past the options is refused, not written as raw bytes.
        return Status::kAborted;
      }
      return PreparedWrite{OrderToBytes(order), 0, false};
    }
    case vi::kLegacyDevOrder: {
      const auto& seams = GetStoreSeams();
      if (!seams.set_bbs_priority) return Status::kInvalidParameter;
      const ByteView cached =
          Cache.entries && index < Cache.entries->size() ? ByteView((*Cache.entries)[index]) : ByteView();
      auto value = seams.set_bbs_priority(cached, offset, data);
      if (!value) return Status::kInvalidParameter;
      return PreparedWrite{std::move(*value), 0, true};
    }
    default:
      return Status::kInvalidParameter;
  }
}

Status WriteIntoCache(uint32_t index, size_t offset, ByteView data, bool& language_written) {
  language_written = false;
  if (!Cache.entries) return Status::kNotReady;
  auto prepared = PrepareSpecialWrite(index, offset, data);
  if (!prepared && prepared.status() == Status::kAborted) return Status::kInvalidParameter;
  if (prepared && prepared->whole) {
    if (index >= Cache.entries->size()) return Status::kInvalidParameter;
    (*Cache.entries)[index] = std::move(prepared->data);
    language_written = index == vi::kLanguage;
    return Status::kSuccess;
  }
  const Status status =
      prepared ? CacheAccess(CacheOp::kSet, *Cache.entries, index, prepared->offset, ByteView(prepared->data))
               : CacheAccess(CacheOp::kSet, *Cache.entries, index, offset, data);
  language_written = IsOk(status) && index == vi::kLanguage;
  return status;
}

// The entry is replaced only when the store gives data.
void ReloadCacheEntry(uint32_t index) {
  Bytes value = ReadListedVariable(index);
  if (!value.empty() && Cache.entries && index < Cache.entries->size()) (*Cache.entries)[index] = std::move(value);
}

}  // namespace

VariableCache& GetVariableCache() { return Cache; }

bool IsDirectNvramVariable(uint32_t index, const VariableRecord& record) {
  return (record.flags & VariableRecord::kEfiVarStore) || (index >= 1 && index <= 15) || (index >= 22 && index <= 25) ||
         (index >= 47 && index <= 54);
}

Bytes ReadListedVariable(uint32_t index) {
  const VariableRecord* record = RecordAt(index);
  if (!record) return {};
  if (record->flags & VariableRecord::kCacheOnly) {
    if (Cache.entries && index < Cache.entries->size()) return (*Cache.entries)[index];
    return {};
  }
  if (IsDirectNvramVariable(index, *record)) {
    auto variable = ReadVariable(record->name, record->vendor_guid);
    if (!variable) return {};
    AttributesOf(index) = variable->attributes;
    return std::move(variable->data);
  }
  const auto& seams = GetStoreSeams();
  if (!seams.read_through_hii) return {};
  auto value = seams.read_through_hii(index, *record);
  return value ? std::move(*value) : Bytes();
}

Status WriteListedVariable(uint32_t index, ByteView data) {
  const VariableRecord* record = RecordAt(index);
  if (!record || data.data() == nullptr) return Status::kInvalidParameter;
  // Neither a record that is never written nor one without a store reaches a store.
  if (!(record->flags & (VariableRecord::kNeverWritten | VariableRecord::kCacheOnly))) {
    Status status;
    if (IsDirectNvramVariable(index, *record)) {
      uint32_t attributes = AttributesOf(index);
      if (attributes == 0) attributes = record->attributes ? record->attributes : VariableRecord::kDefaultAttributes;
      status = WriteVariable(record->name, record->vendor_guid, attributes, data);
    } else {
      const auto& seams = GetStoreSeams();
      // The variable's owner writes it; a trace of the save still tells where it stands.
      AnnounceVariableWrite(record->name);
      status = seams.write_through_hii ? seams.write_through_hii(index, *record, data) : Status::kUnsupported;
    }
    if (IsError(status)) return status;
  }
  return CacheRefreshEntry(index);
}

Result<CacheEntries> CopyNvramSnapshot() {
  const size_t count = Variables().size();
  if (!Cache.snapshot || Cache.snapshot->size() != count || PostStatus <= kSetupEnteredStatus) {
    CacheEntries snapshot(count);
    for (uint32_t index = 0; index < count; ++index) snapshot[index] = ReadListedVariable(index);
    Cache.snapshot = std::move(snapshot);
  }
  CacheEntries copy(count);
  for (uint32_t index = 0; index < count; ++index) {
    Bytes& kept = (*Cache.snapshot)[index];
    if (kept.empty()) continue;
    // The parser keeps the number of parsed package lists up to date in its store.
    if (index == vi::kDynamicPageCount) {
      const Bytes stored = ReadListedVariable(index);
      std::memcpy(kept.data(), stored.data(), std::min({stored.size(), kept.size(), size_t{2}}));
    }
    copy[index] = kept;
  }
  return copy;
}

void FreeNvramSnapshot() { Cache.snapshot.reset(); }

Status InitVariableCache(const CacheEntries* defaults) {
  if (Cache.entries) FreeNvramSnapshot();
  Cache.entries.reset();
  const size_t count = Variables().size();
  if (count == 0) return Status::kNotFound;

  auto built = CopyNvramSnapshot();
  if (!built) return built.status();
  CacheEntries& entries = *built;
  Cache.stored_when_built = entries;
  for (uint32_t index = 0; index < count; ++index) {
    Bytes& entry = entries[index];
    if (entry.empty() && defaults && index < defaults->size()) entry = (*defaults)[index];
    if (entry.empty()) continue;
    if (index == vi::kBootOrder) MarkInactiveOptions(entry, BootOptions());
    if (index == vi::kDriverOrder) MarkInactiveOptions(entry, DriverOptions());
    if (index == vi::kLegacyDevOrder) MarkForeignBbsIndices(entry, FreeOptionNumber(BootOptions()));
  }
  Cache.entries = std::move(entries);
  GrowTo(Cache.manufacturing, count);
  GrowTo(Cache.standard, count);
  return Status::kSuccess;
}

void ReleaseVariableCache() { Cache = VariableCache(); }

ByteView StoredWhenCacheBuilt(uint32_t index) {
  if (index >= Cache.stored_when_built.size()) return {};
  return ByteView(Cache.stored_when_built[index]);
}

Status CacheAccess(CacheOp op, CacheEntries& entries, uint32_t index, size_t offset, MutableByteView data) {
  if (op == CacheOp::kSet) return CacheAccess(op, entries, index, offset, ByteView(data));
  if (index >= Variables().size() || index >= entries.size() || data.data() == nullptr || data.empty()) {
    return Status::kInvalidParameter;
  }
  Bytes& entry = entries[index];
  if (entry.empty()) entry = ReadListedVariable(index);
  if (entry.empty()) return Status::kInvalidParameter;
  std::fill(data.begin(), data.end(), 0);
  if (offset < entry.size()) {
    const size_t count = std::min(data.size(), entry.size() - offset);
    std::memcpy(data.data(), entry.data() + offset, count);
  }
  return Status::kSuccess;
}

Status CacheAccess(CacheOp op, CacheEntries& entries, uint32_t index, size_t offset, ByteView data) {
  if (op == CacheOp::kGet) return Status::kInvalidParameter;
  if (index >= Variables().size() || index >= entries.size() || data.data() == nullptr || data.empty()) {
    return Status::kInvalidParameter;
  }
  Bytes& entry = entries[index];
  // A write into an entry that was never loaded creates it: there is nothing to keep.
  if (entry.size() < offset + data.size()) entry.resize(offset + data.size(), 0);
  std::memcpy(entry.data() + offset, data.data(), data.size());
  return Status::kSuccess;
}

Status CacheGetBytes(uint32_t index, size_t offset, MutableByteView out, bool standard_defaults) {
  CacheEntries* entries = (standard_defaults || !Cache.entries) ? &Cache.standard : &*Cache.entries;
  GrowTo(*entries, Variables().size());
  const Status status = CacheAccess(CacheOp::kGet, *entries, index, offset, out);
  if (IsError(status) || index != vi::kLanguage) return status;
  // The language is stored as its code and read as its position in the language table.
  const Bytes& value = (*entries)[index];
  const std::string code(reinterpret_cast<const char*>(value.data()),
                         strnlen(reinterpret_cast<const char*>(value.data()), value.size()));
  const auto& languages = GetLanguageTable();
  for (size_t position = 0; position < languages.size(); ++position) {
    if (languages[position].code != code) continue;
    std::fill(out.begin(), out.end(), 0);
    const auto u16_position = static_cast<uint16_t>(position);
    std::memcpy(out.data(), &u16_position, std::min<size_t>(out.size(), 2));
    break;
  }
  return status;
}

Status CacheSetBytes(uint32_t index, size_t offset, ByteView data) {
  bool language_written = false;
  Status status = WriteIntoCache(index, offset, data, language_written);
  if (language_written) {
    if (const auto refresh = GetStoreSeams().refresh_text_application) refresh(true);
    status = WriteListedVariable(vi::kLanguage, ByteView((*Cache.entries)[vi::kLanguage]));
  }
  if (!InQuietList(index)) {
    InvokeHook(HookId::kSetupValueChanged, nullptr);
    SettingsChanged = true;
  }
  return status;
}

Status CacheSetBytesQuiet(uint32_t index, size_t offset, ByteView data) {
  bool language_written = false;
  return WriteIntoCache(index, offset, data, language_written);
}

std::optional<Bytes> CacheCopyBuffer(uint32_t index, size_t size) {
  if (!Cache.entries || index >= Cache.entries->size() || (*Cache.entries)[index].empty()) return std::nullopt;
  const Bytes& value = (*Cache.entries)[index];
  if (size == 0 || size > value.size()) size = value.size();
  return Bytes(value.begin(), value.begin() + static_cast<ptrdiff_t>(size));
}

std::optional<Bytes> ReadVariableCachedFirst(uint32_t index) {
  if (auto cached = CacheCopyBuffer(index)) return cached;
  Bytes stored = ReadListedVariable(index);
  if (stored.empty()) return std::nullopt;
  return stored;
}

Status CacheRefreshEntry(uint32_t index) {
  if (!Cache.entries) {
    if (const Status status = InitVariableCache(); IsError(status)) return status;
  }
  ReloadCacheEntry(index);
  return Status::kSuccess;
}

std::optional<uint32_t> FindSpecialStoreVariable() {
  const auto variables = Variables();
  for (uint32_t index = 0; index < variables.size(); ++index) {
    if (variables[index].varstore_id == VariableRecord::kResetRequestStore) return index;
  }
  return std::nullopt;
}

namespace {

// The page that the front end asked to stay on: the first page of its package list with its form id, or the driver
// list when there is none.
void ReopenRequestedPage() {
  StayOnPageRequest& request = GetStayOnPageRequest();
  if (!request.requested) return;
  request.requested = false;
  const auto& seams = GetStoreSeams();
  const EngineTables* tables = GetEngineTables();
  if (tables == nullptr || seams.open_form_page == nullptr) return;
  const auto pages = tables->pages();
  std::optional<uint16_t> page_id;
  for (size_t id = 1; id < pages.size() && pages.size() >= 2; ++id) {
    if (pages[id].hii_handle == request.handle && pages[id].form_id == request.form_id) {
      page_id = static_cast<uint16_t>(id);
      break;
    }
  }
  if (!page_id && seams.default_parent_page) page_id = seams.default_parent_page();
  if (page_id && *page_id != 0) seams.open_form_page(*page_id);
}

}  // namespace

StayOnPageRequest& GetStayOnPageRequest() {
  static StayOnPageRequest request;
  return request;
}

Status GrowVariableCache(HiiHandleValue handle, uint32_t old_count) {
  EngineTables* tables = GetEngineTables();
  if (!tables) return Status::kNotReady;
  const auto& seams = GetStoreSeams();
  const uint32_t count = static_cast<uint32_t>(Variables().size());
  if (Cache.entries && count > Cache.entries->size()) {
    // One growth serves every package list of a re-parse: the stores left empty stay known until the next growth,
    // so that each list's pages can seed its own.
    Cache.unfilled.clear();
    const uint32_t first_new = static_cast<uint32_t>(Cache.entries->size());
    GrowTo(*Cache.entries, count);
    GrowTo(Cache.manufacturing, count);
    GrowTo(Cache.standard, count);
    for (uint32_t index = first_new; index < count; ++index) {
      Bytes value = ReadListedVariable(index);
      if (value.empty()) {
        Cache.unfilled.push_back(index);
        continue;
      }
      // New variables default to what their store holds now.
      Cache.manufacturing[index] = value;
      Cache.standard[index] = value;
      (*Cache.entries)[index] = std::move(value);
    }
  }

  if (TableSet* merged = tables->merged_tables()) {
    for (size_t page_id = 1; page_id < merged->pages.size(); ++page_id) {
      PageRecord& page = merged->pages[page_id];
      if (page.hii_handle != handle) continue;
      if ((page.flags & PageRecord::kDriverPage) && page.parent_page_id == 0 && seams.default_parent_page) {
        page.parent_page_id = seams.default_parent_page();
      }
      if (seams.build_form_pages) seams.build_form_pages(page);
      ApplyPageDefaults(page, old_count);
    }
  }
  ReopenRequestedPage();
  return Status::kSuccess;
}

void PlaceControlDefaults(const PageRecord& page, std::optional<uint32_t> seed_from) {
  const EngineTables* tables = GetEngineTables();
  const auto& seams = GetStoreSeams();
  if (!tables || !tables->controls() || !seams.question_offset) return;
  const auto& controls = *tables->controls();
  GrowTo(Cache.manufacturing, Variables().size());
  GrowTo(Cache.standard, Variables().size());
  for (const uint32_t position : page.controls) {
    if (position >= controls.size()) continue;
    const ControlRecord& control = controls[position];
    const uint32_t index = control.variable_index;
    if (index == vi::kLanguage || index == vi::kBootOrder || index == vi::kLegacyDevOrder) continue;
    if (control.standard_default.empty() || control.question_offset == 0) continue;
    const auto offset = seams.question_offset(control);
    if (!offset) continue;
    (void)CacheAccess(CacheOp::kSet, Cache.manufacturing, index, *offset, ByteView(control.manufacturing_default));
    (void)CacheAccess(CacheOp::kSet, Cache.standard, index, *offset, ByteView(control.standard_default));
    if (!seed_from || index < *seed_from || !Cache.entries) continue;
    // A late driver's variable that its store left empty starts from its defaults; values read from a store stay.
    if (std::find(Cache.unfilled.begin(), Cache.unfilled.end(), index) != Cache.unfilled.end()) {
      (void)CacheAccess(CacheOp::kSet, *Cache.entries, index, *offset, ByteView(control.standard_default));
    }
  }
}

void ApplyPageDefaults(const PageRecord& page, uint32_t old_count) { PlaceControlDefaults(page, old_count); }

}  // namespace kova::engine
