#include "engine/store/cached_variable.h"

#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"

namespace kova::engine {

std::optional<MutableByteView> FindCachedVariable(std::u16string_view name, const efi::Guid& guid) {
  const EngineTables* tables = GetEngineTables();
  auto& entries = GetVariableCache().entries;
  if (tables == nullptr || !entries) return std::nullopt;
  const auto variables = tables->variables();
  for (size_t i = 0; i < variables.size() && i < entries->size(); ++i) {
    if (variables[i].name == name && variables[i].vendor_guid == guid) {
      return MutableByteView((*entries)[i].data(), (*entries)[i].size());
    }
  }
  return std::nullopt;
}

}  // namespace kova::engine
