#pragma once
// The tag walk, a template so that callers pass their own visitor without allocation.

#include "common/byte_reader.h"

namespace kova::update {

template <typename Visit>
bool WalkTags(ByteView payload, Visit&& visit) {
  ByteReader reader(payload);
  while (!reader.empty()) {
    const auto type = reader.ReadBigEndian16();
    const auto length = reader.ReadBigEndian16();
    if (!type || !length) return false;
    const auto value = reader.ReadBytes(*length);
    if (!value) return false;
    if (*type == static_cast<uint16_t>(PppoeTag::kEndOfList)) return *length == 0;
    visit(TagView{*type, *value});
  }
  return true;
}

}  // namespace kova::update
