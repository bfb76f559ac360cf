// malloc and operator new over the firmware's pool. The pool promises 8-byte alignment, compiled code assumes 16:
// each block is over-allocated and aligned, with the pool's own pointer and the size kept just in front of it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

#include "platform/firmware.h"
#include "platform/runtime/image.h"

namespace kova {
namespace {

constexpr size_t kAlignment = 16;

struct BlockHeader {
  void* pool;
  size_t size;
};
static_assert(sizeof(BlockHeader) == kAlignment);

void* Allocate(size_t size) {
  // Header, payload and the slack that alignment may take from an 8-aligned pool block.
  if (size > SIZE_MAX - sizeof(BlockHeader) - kAlignment) return nullptr;
  void* pool = nullptr;
  if (GetBootServices()->allocate_pool(efi::MemoryType::kBootServicesData, size + sizeof(BlockHeader) + kAlignment,
                                       &pool) != Status::kSuccess) {
    return nullptr;
  }
  const auto start = reinterpret_cast<uintptr_t>(pool) + sizeof(BlockHeader);
  auto* block = reinterpret_cast<void*>((start + kAlignment - 1) & ~(kAlignment - 1));
  static_cast<BlockHeader*>(block)[-1] = BlockHeader{pool, size};
  return block;
}

BlockHeader& HeaderOf(void* block) { return static_cast<BlockHeader*>(block)[-1]; }

void Release(void* block) {
  if (block != nullptr) GetBootServices()->free_pool(HeaderOf(block).pool);
}

void* AllocateOrDie(size_t size) {
  void* block = Allocate(size);
  if (block == nullptr) FatalError("out of memory");
  return block;
}

}  // namespace
}  // namespace kova

extern "C" {

void* malloc(size_t size) { return kova::Allocate(size); }

void free(void* block) { kova::Release(block); }

void* calloc(size_t count, size_t size) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* block = kova::Allocate(count * size);
  if (block != nullptr) memset(block, 0, count * size);
  return block;
}

void* realloc(void* block, size_t size) {
  if (block == nullptr) return kova::Allocate(size);
  if (size == 0) {
    kova::Release(block);
    return nullptr;
  }
  const size_t old_size = kova::HeaderOf(block).size;
  if (size <= old_size) return block;
  void* grown = kova::Allocate(size);
  if (grown == nullptr) return nullptr;
  memcpy(grown, block, old_size);
  kova::Release(block);
  return grown;
}

}  // extern "C"

void* operator new(size_t size) { return kova::AllocateOrDie(size); }
void* operator new[](size_t size) { return kova::AllocateOrDie(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return kova::Allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return kova::Allocate(size); }
void operator delete(void* block) noexcept { kova::Release(block); }
void operator delete[](void* block) noexcept { kova::Release(block); }
void operator delete(void* block, size_t) noexcept { kova::Release(block); }
void operator delete[](void* block, size_t) noexcept { kova::Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { kova::Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { kova::Release(block); }

namespace std {
const nothrow_t nothrow{};
}  // namespace std
