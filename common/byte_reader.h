#pragma once
// The one way in for bytes from outside: a cursor over a view that can never read past its end. Every read either
// yields the whole value and advances, or yields nothing and leaves the cursor where it was.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>

#include "common/bytes.h"

namespace kova {

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(ByteView bytes) : bytes_(bytes) {}
  ByteReader(const void* data, size_t size) : bytes_(static_cast<const uint8_t*>(data), size) {}

  size_t position() const { return position_; }
  size_t remaining() const { return bytes_.size() - position_; }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return remaining() == 0; }
  ByteView whole() const { return bytes_; }
  ByteView rest() const { return bytes_.subspan(position_); }

  // A trivially copyable value in the host's (little-endian) byte order.
  template <typename T>
  std::optional<T> Read() {
    static_assert(std::is_trivially_copyable_v<T>);
    if (remaining() < sizeof(T)) return std::nullopt;
    T value = LoadUnaligned<T>(bytes_.data() + position_);
    position_ += sizeof(T);
    return value;
  }

  // The same without advancing.
  template <typename T>
  std::optional<T> Peek() const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (remaining() < sizeof(T)) return std::nullopt;
    return LoadUnaligned<T>(bytes_.data() + position_);
  }

  std::optional<uint16_t> ReadBigEndian16() {
    const auto bytes = ReadBytes(2);
    if (!bytes) return std::nullopt;
    return static_cast<uint16_t>((*bytes)[0] << 8 | (*bytes)[1]);
  }

  std::optional<uint32_t> ReadBigEndian32() {
    const auto bytes = ReadBytes(4);
    if (!bytes) return std::nullopt;
    return static_cast<uint32_t>((*bytes)[0]) << 24 | static_cast<uint32_t>((*bytes)[1]) << 16 |
           static_cast<uint32_t>((*bytes)[2]) << 8 | (*bytes)[3];
  }

  std::optional<ByteView> ReadBytes(size_t count) {
    if (remaining() < count) return std::nullopt;
    const ByteView view = bytes_.subspan(position_, count);
    position_ += count;
    return view;
  }

  // A reader over the next `count` bytes, which this one skips.
  std::optional<ByteReader> ReadReader(size_t count) {
    const auto view = ReadBytes(count);
    if (!view) return std::nullopt;
    return ByteReader(*view);
  }

  bool Skip(size_t count) {
    if (remaining() < count) return false;
    position_ += count;
    return true;
  }

  // Moves to an absolute position within the view.
  bool Seek(size_t position) {
    if (position > bytes_.size()) return false;
    position_ = position;
    return true;
  }

  // A reader over [offset, offset + count) of the whole view, whatever the position.
  std::optional<ByteReader> At(size_t offset, size_t count) const {
    if (offset > bytes_.size() || count > bytes_.size() - offset) return std::nullopt;
    return ByteReader(bytes_.subspan(offset, count));
  }

  // A reader from offset to the end of the whole view.
  std::optional<ByteReader> From(size_t offset) const {
    if (offset > bytes_.size()) return std::nullopt;
    return ByteReader(bytes_.subspan(offset));
  }

 private:
  ByteView bytes_;
  size_t position_ = 0;
};

}  // namespace kova
