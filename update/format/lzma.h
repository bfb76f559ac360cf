#pragma once
// LZMA data as compression sections hold it: 5 property bytes, the 64-bit unpacked size, then the stream.

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::update {

// The scratch area that the decoder's tables come from.
inline constexpr size_t kLzmaScratchBytes = size_t{64} * 1024;

// The data decoded into exactly all of `out`, the decoder's tables in `scratch` (kLzmaScratchBytes will do); an
// error for data that does not decode to that size or needs larger tables. The caller owns both buffers, so that
// running out of memory for them is its error to show.
Status DecodeLzma(ByteView data, MutableByteView out, MutableByteView scratch);

}  // namespace kova::update
