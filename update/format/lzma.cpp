#include "update/format/lzma.h"

#include <cstddef>

#include "LzmaDec.h"

namespace kova::update {
namespace {

constexpr size_t kLzmaHeader = LZMA_PROPS_SIZE + 8;
constexpr size_t kLzmaScratch = size_t{64} * 1024;

// The decoder's tables come from the scratch area and nowhere else.
struct ScratchAllocator {
  ISzAlloc functions;
  Bytes area;
  size_t used = 0;
};

void* ScratchAlloc(void* allocator, size_t size) {
  auto* scratch = static_cast<ScratchAllocator*>(allocator);
  const size_t start = (scratch->used + 15) & ~size_t{15};
  if (size > scratch->area.size() || start > scratch->area.size() - size) return nullptr;
  scratch->used = start + size;
  return scratch->area.data() + start;
}

void ScratchFree(void*, void*) {}

}  // namespace

Result<Bytes> DecodeLzma(ByteView data, uint32_t unpacked_size) {
  if (data.size() <= kLzmaHeader) return Status::kInvalidParameter;
  ScratchAllocator scratch{{ScratchAlloc, ScratchFree}, Bytes(kLzmaScratch)};
  static_assert(offsetof(ScratchAllocator, functions) == 0, "the decoder hands the allocator back as itself");
  Bytes out(unpacked_size);
  SizeT out_size = out.size();
  SizeT in_size = data.size() - kLzmaHeader;
  ELzmaStatus state = LZMA_STATUS_NOT_SPECIFIED;
  const SRes result = LzmaDecode(out.data(), &out_size, data.data() + kLzmaHeader, &in_size, data.data(),
                                 LZMA_PROPS_SIZE, LZMA_FINISH_END, &state, &scratch.functions);
  const bool finished = state == LZMA_STATUS_FINISHED_WITH_MARK || state == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
  if (result != SZ_OK || !finished || out_size != unpacked_size) return Status::kVolumeCorrupted;
  return out;
}

}  // namespace kova::update
