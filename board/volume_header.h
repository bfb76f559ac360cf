#pragma once
// Recognising a firmware volume at the start of the flash chip.

#include <cstdint>
#include <optional>

#include "common/bytes.h"

namespace kova::board {

// The volume's length when `header` begins with a sound volume header (signature, header length, checksum) whose
// volume fits in `limit` bytes; empty otherwise. `header` must hold the whole header with its block map.
std::optional<uint64_t> VolumeLength(ByteView header, uint64_t limit);

// The bytes to read before VolumeLength can judge a volume.
inline constexpr size_t kVolumeHeaderProbe = 256;

}  // namespace kova::board
