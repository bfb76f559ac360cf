#include "update/format/lzma.h"

#include <cstddef>

#include "LzmaDec.h"

namespace kova::update {
namespace {

constexpr size_t kLzmaHeader = LZMA_PROPS_SIZE + 8;

// The decoder's tables come from the scratch area and nowhere else.
struct ScratchAllocator {
  ISzAlloc functions;
  MutableByteView area;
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

Status DecodeLzma(ByteView data, MutableByteView out, MutableByteView scratch) {
  if (data.size() <= kLzmaHeader) return Status::kInvalidParameter;
  ScratchAllocator allocator{{ScratchAlloc, ScratchFree}, scratch};
  static_assert(offsetof(ScratchAllocator, functions) == 0, "the decoder hands the allocator back as itself");
  SizeT out_size = out.size();
  SizeT in_size = data.size() - kLzmaHeader;
  ELzmaStatus state = LZMA_STATUS_NOT_SPECIFIED;
  const SRes result = LzmaDecode(out.data(), &out_size, data.data() + kLzmaHeader, &in_size, data.data(),
                                 LZMA_PROPS_SIZE, LZMA_FINISH_END, &state, &allocator.functions);
  const bool finished = state == LZMA_STATUS_FINISHED_WITH_MARK || state == LZMA_STATUS_MAYBE_FINISHED_WITHOUT_MARK;
  if (result != SZ_OK || !finished || out_size != out.size()) return Status::kVolumeCorrupted;
  return Status::kSuccess;
}

}  // namespace kova::update
