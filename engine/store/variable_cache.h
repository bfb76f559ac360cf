#pragma once
// The variable cache: one byte buffer for each entry of the current variable list. Every read and write of a
// setting goes through it; nothing reaches a variable's store before a save, except the platform language, which is
// written through at once. The cache is built from a snapshot of what the stores held, so that discarding changes
// can rebuild it without reading the stores again. Beside it live the two defaults copies (manufacturing and
// standard) of the same form.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

// One value for each variable-list position; an empty value is "not loaded".
using CacheEntries = std::vector<Bytes>;

// The fixed positions of the engine's variables in the variable list.
namespace variable_index {
// "Setup", the board's settings; the TPM hook handler writes its TPM fields at fixed offsets.
inline constexpr uint32_t kSetup = 0;
inline constexpr uint32_t kLanguage = 1;
inline constexpr uint32_t kTimeout = 2;
inline constexpr uint32_t kUserDefaults = 3;
inline constexpr uint32_t kHandleList = 4;
inline constexpr uint32_t kPasswords = 5;
inline constexpr uint32_t kDiskSecurity = 6;
inline constexpr uint32_t kBootOrder = 7;
inline constexpr uint32_t kLegacyDevOrder = 8;
inline constexpr uint32_t kDeleteBootOption = 9;
inline constexpr uint32_t kActions = 10;
inline constexpr uint32_t kBootOptionCount = 11;
inline constexpr uint32_t kBootMenuCount = 12;
inline constexpr uint32_t kLegacyGroupCount = 13;
inline constexpr uint32_t kSelectedMemberCount = 15;
inline constexpr uint32_t kDynamicPageCount = 18;
inline constexpr uint32_t kDriverOptionCount = 22;
inline constexpr uint32_t kDriverOrder = 23;
inline constexpr uint32_t kLanguageCodes = 24;
inline constexpr uint32_t kDeleteDriverOption = 25;
}  // namespace variable_index

struct VariableCache {
  std::optional<CacheEntries> entries;  // absent until first built
  // The defaults copies, grown with the cache; empty until the defaults are loaded.
  CacheEntries manufacturing;
  CacheEntries standard;
  bool defaults_loaded = false;
  // The stored language when the defaults were loaded; a discard writes it back.
  std::optional<Bytes> language_at_load;

  // What the stores held, and for how many variables.
  std::optional<CacheEntries> snapshot;
  // What each store held when the cache was last built from them (empty where a store held nothing).
  CacheEntries stored_when_built;
  // The attributes that each direct variable was last read with.
  std::vector<uint32_t> attributes;
  // Variables added by the last growth that their stores left empty; their control defaults seed the cache.
  std::vector<uint32_t> unfilled;
};
VariableCache& GetVariableCache();

// Set when a write changes a variable outside the quiet list; the boot pages and the front end read and clear it.
extern bool SettingsChanged;

// Read and written with GetVariable and SetVariable (the other variables go through their driver's configuration).
bool IsDirectNvramVariable(uint32_t index, const VariableRecord& record);

// Builds the cache from the snapshot; an entry that the store left empty comes from `defaults` when given.
Status InitVariableCache(const CacheEntries* defaults = nullptr);
// The bytes that a variable's store held when the cache was last built; empty when it held none.
ByteView StoredWhenCacheBuilt(uint32_t index);
// A private copy of the snapshot, which is made when there is none, when the variable count changed or before
// setup is entered.
Result<CacheEntries> CopyNvramSnapshot();
void FreeNvramSnapshot();
// Frees the cache, the snapshot and the defaults copies (the driver's clean-up).
void ReleaseVariableCache();

// The variable's stored value; empty on any failure.
Bytes ReadListedVariable(uint32_t index);
// Writes the stored value, then reloads the cache entry from the store. A failed write leaves the cache alone.
Status WriteListedVariable(uint32_t index, ByteView data);

enum class CacheOp : uint8_t { kGet, kSet };
// The common byte access on the cache or a defaults copy. A get zero-fills what the entry lacks; a set grows the
// entry to offset + width.
Status CacheAccess(CacheOp op, CacheEntries& entries, uint32_t index, size_t offset, MutableByteView data);
Status CacheAccess(CacheOp op, CacheEntries& entries, uint32_t index, size_t offset, ByteView data);

// Reads from the cache, or from the standard defaults when asked or when there is no cache. The language variable
// reads as the u16 position of its language in the language table.
Status CacheGetBytes(uint32_t index, size_t offset, MutableByteView out, bool standard_defaults = false);
// The write path of every control.
Status CacheSetBytes(uint32_t index, size_t offset, ByteView data);
// The same without the language's write-through, without the value-changed hook and without SettingsChanged.
Status CacheSetBytesQuiet(uint32_t index, size_t offset, ByteView data);

// A copy of the cached value, clipped to `size` (0 or more than the value: all of it).
std::optional<Bytes> CacheCopyBuffer(uint32_t index, size_t size = 0);
std::optional<Bytes> ReadVariableCachedFirst(uint32_t index);
// Builds the cache when absent, then reloads one entry from its store (kept when the store gives nothing).
Status CacheRefreshEntry(uint32_t index);
// The variable whose varstore id marks the reset-request store.
std::optional<uint32_t> FindSpecialStoreVariable();

// After the parser added variables and pages of a package list: grows the cache and the defaults copies, builds the
// new pages and puts their control defaults in place. `old_count` is the variable count before the parse.
Status GrowVariableCache(HiiHandleValue handle, uint32_t old_count);
void ApplyPageDefaults(const PageRecord& page, uint32_t old_count);
// Writes the control defaults of a page into both defaults copies (not for the language and the orders, which take
// theirs elsewhere); with `seed_from`, also into the cache entries from that index on that their stores left empty.
void PlaceControlDefaults(const PageRecord& page, std::optional<uint32_t> seed_from = std::nullopt);

}  // namespace kova::engine
