#pragma once
// A listed variable's cached bytes found by its name and GUID, for the board's code that edits the cache in place.

#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova::engine {

// The live cache entry of the first listed variable with exactly this name and GUID; writes into it change the
// cache. Nothing when no listed variable matches or the cache is not built.
std::optional<MutableByteView> FindCachedVariable(std::u16string_view name, const efi::Guid& guid);

}  // namespace kova::engine
