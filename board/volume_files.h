#pragma once
// Files of the firmware volumes that the board reads its own data from: forms, glyphs and the like, each the raw
// section of a firmware file named by its GUID.

#include <cstdint>
#include <optional>

#include "common/bytes.h"
#include "platform/efi/base.h"
#include "platform/pool.h"

namespace kova::board {

// A raw section, in the pool memory that the volume handed out.
struct RawSection {
  PoolPtr<uint8_t> data;
  uint64_t size = 0;

  ByteView bytes() const { return ByteView(data.get(), size); }
};

// The first raw section of `file` in the first firmware volume that has the file; empty when none has it.
std::optional<RawSection> ReadRawSection(const efi::Guid& file);

}  // namespace kova::board
