#pragma once
// Owners of pool memory. PoolBuffer is memory that we ask for, whose size comes from outside or is large, so that
// running out is an error and not the end. PoolPtr holds memory that the firmware allocated and handed to us.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

#include "common/bytes.h"
#include "platform/efi/base.h"

namespace kova {

namespace internal {
// Frees pool memory through the boot services; does nothing for null. Only the owners call it.
void FreePool(void* buffer);
}  // namespace internal

// Overwrites memory in a way that the compiler cannot drop as a dead store.
void SecureZero(void* data, size_t size);

class PoolBuffer {
 public:
  // Empty when the firmware has no memory left. A size of 0 gives an empty but valid buffer.
  static std::optional<PoolBuffer> Allocate(size_t size, efi::MemoryType type = efi::MemoryType::kBootServicesData);
  // The same for secrets (passwords, keys): the bytes are wiped before the memory goes back.
  static std::optional<PoolBuffer> AllocateSecret(size_t size);

  PoolBuffer() = default;
  PoolBuffer(PoolBuffer&& other) noexcept { *this = std::move(other); }
  PoolBuffer& operator=(PoolBuffer&& other) noexcept;
  PoolBuffer(const PoolBuffer&) = delete;
  PoolBuffer& operator=(const PoolBuffer&) = delete;
  ~PoolBuffer() { Reset(); }

  uint8_t* data() { return data_; }
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  MutableByteView bytes() { return {data_, size_}; }
  ByteView view() const { return {data_, size_}; }

  // Keeps the first `size` bytes in view (the memory stays allocated); never grows.
  void Shrink(size_t size) {
    if (size < size_) size_ = size;
  }

  // Zeroes the whole allocation.
  void Wipe();

  // Hands the memory to whoever frees it next (a caller across a protocol); the buffer is empty afterwards.
  void* Release();

  // Frees the memory now, wiping it first for a secret.
  void Reset();

 private:
  PoolBuffer(uint8_t* data, size_t size, bool secret) : data_(data), size_(size), capacity_(size), secret_(secret) {}

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool secret_ = false;
};

// Copies a text, zero-ended, into pool memory for a caller across a protocol that frees it; null when memory runs
// out.
efi::Char16* PoolString(std::u16string_view text);

// Pool memory that the firmware returned (handle buffers, texts, protocol lists). Pass Receive() where a call wants
// a T** to fill; the previous memory, if any, is freed first.
template <typename T>
class PoolPtr {
 public:
  PoolPtr() = default;
  explicit PoolPtr(T* pointer) : pointer_(pointer) {}
  PoolPtr(PoolPtr&& other) noexcept : pointer_(std::exchange(other.pointer_, nullptr)) {}
  PoolPtr& operator=(PoolPtr&& other) noexcept {
    if (this != &other) reset(std::exchange(other.pointer_, nullptr));
    return *this;
  }
  PoolPtr(const PoolPtr&) = delete;
  PoolPtr& operator=(const PoolPtr&) = delete;
  ~PoolPtr() { reset(); }

  T* get() const { return pointer_; }
  T& operator*() const { return *pointer_; }
  T* operator->() const { return pointer_; }
  T& operator[](size_t index) const { return pointer_[index]; }
  explicit operator bool() const { return pointer_ != nullptr; }

  T** Receive() {
    reset();
    return &pointer_;
  }

  T* release() { return std::exchange(pointer_, nullptr); }

  void reset(T* pointer = nullptr) {
    internal::FreePool(const_cast<void*>(static_cast<const void*>(std::exchange(pointer_, pointer))));
  }

 private:
  T* pointer_ = nullptr;
};

}  // namespace kova
