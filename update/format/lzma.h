#pragma once
// LZMA data as compression sections hold it: 5 property bytes, the 64-bit unpacked size, then the stream.

#include <cstdint>

#include "common/bytes.h"
#include "common/result.h"

namespace kova::update {

// The data decoded into exactly `unpacked_size` bytes, with a 64 KiB scratch area for the decoder's tables; an
// error for data that does not decode to that size or needs larger tables.
Result<Bytes> DecodeLzma(ByteView data, uint32_t unpacked_size);

}  // namespace kova::update
