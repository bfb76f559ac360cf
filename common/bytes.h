#pragma once
// Byte containers and views, and the little-endian accessors that every format of the firmware uses.

#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace kova {

using Bytes = std::vector<uint8_t>;
using ByteView = std::span<const uint8_t>;
using MutableByteView = std::span<uint8_t>;

// Reads a trivially copyable value from unaligned memory; the caller has checked the size.
template <typename T>
T LoadUnaligned(const void* source) {
  static_assert(std::is_trivially_copyable_v<T>);
  T value;
  std::memcpy(&value, source, sizeof(T));
  return value;
}

template <typename T>
void StoreUnaligned(void* destination, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  std::memcpy(destination, &value, sizeof(T));
}

// Appends the bytes of a trivially copyable value.
template <typename T>
void AppendBytes(Bytes& out, const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* first = reinterpret_cast<const uint8_t*>(&value);
  out.insert(out.end(), first, first + sizeof(T));
}

inline void AppendBytes(Bytes& out, ByteView bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }

inline ByteView AsBytes(const void* data, size_t size) { return {static_cast<const uint8_t*>(data), size}; }

template <typename T>
ByteView BytesOf(const T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  return AsBytes(&value, sizeof(T));
}

}  // namespace kova
