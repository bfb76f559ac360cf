#include "platform/pool.h"

#include <algorithm>
#include <cstring>

#include "platform/firmware.h"

namespace kova {

void internal::FreePool(void* buffer) {
  if (!buffer) return;
  if (efi::BootServices* boot_services = GetBootServices()) boot_services->free_pool(buffer);
}

void SecureZero(void* data, size_t size) {
  if (size == 0) return;
  std::memset(data, 0, size);
  // The memory is about to be freed; the barrier keeps the stores.
  asm volatile("" : : "r"(data) : "memory");
}

std::optional<PoolBuffer> PoolBuffer::Allocate(size_t size, efi::MemoryType type) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return std::nullopt;
  void* memory = nullptr;
  // Some firmware refuses zero-sized requests; one byte keeps "allocated" and "empty" apart.
  if (IsError(boot_services->allocate_pool(type, size == 0 ? 1 : size, &memory)) || !memory) return std::nullopt;
  return PoolBuffer(static_cast<uint8_t*>(memory), size, false);
}

std::optional<PoolBuffer> PoolBuffer::AllocateSecret(size_t size) {
  auto buffer = Allocate(size);
  if (buffer) buffer->secret_ = true;
  return buffer;
}

efi::Char16* PoolString(std::u16string_view text) {
  auto buffer = PoolBuffer::Allocate((text.size() + 1) * sizeof(char16_t));
  if (!buffer) return nullptr;
  auto* copy = static_cast<efi::Char16*>(buffer->Release());
  std::copy(text.begin(), text.end(), copy);
  copy[text.size()] = u'\0';
  return copy;
}

PoolBuffer& PoolBuffer::operator=(PoolBuffer&& other) noexcept {
  if (this != &other) {
    Reset();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
    secret_ = std::exchange(other.secret_, false);
  }
  return *this;
}

void PoolBuffer::Wipe() {
  if (data_) SecureZero(data_, capacity_);
}

void* PoolBuffer::Release() {
  size_ = capacity_ = 0;
  secret_ = false;
  return std::exchange(data_, nullptr);
}

void PoolBuffer::Reset() {
  if (!data_) return;
  if (secret_) Wipe();
  internal::FreePool(std::exchange(data_, nullptr));
  size_ = capacity_ = 0;
  secret_ = false;
}

}  // namespace kova
