#pragma once
// An owned device path whose bytes have been checked: every node lies inside the path, is at least a header long,
// and the path ends with exactly one end-of-path node. Walking it can therefore neither loop nor run past its end.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "platform/efi/device_path.h"

namespace kova {

// One node as the walker yields it.
struct DevicePathNode {
  uint8_t type = 0;
  uint8_t sub_type = 0;
  ByteView whole;    // header included
  ByteView payload;  // after the header

  bool Is(uint8_t node_type, uint8_t node_sub_type) const { return type == node_type && sub_type == node_sub_type; }
  bool IsEndOfInstance() const { return Is(efi::device_path::kTypeEnd, efi::device_path::kEndInstance); }

  // The payload as a node struct (header included) when the node is at least that long.
  template <typename T>
  std::optional<T> As() const {
    return ByteReader(whole).Read<T>();
  }
};

class DevicePath {
 public:
  class Iterator {
   public:
    explicit Iterator(ByteView rest) : rest_(rest) {}
    DevicePathNode operator*() const;
    Iterator& operator++();
    friend bool operator==(const Iterator& a, const Iterator& b) { return a.rest_.data() == b.rest_.data(); }

   private:
    ByteView rest_;
  };

  // An empty path: the end node alone.
  DevicePath();

  // Exactly one path filling the bytes. Empty when a node is short, runs past the end, the end node is missing, or
  // bytes follow it.
  static std::optional<DevicePath> Parse(ByteView bytes);
  // One path from the reader's position, which moves past its end node (load options hold several in a row).
  static std::optional<DevicePath> Read(ByteReader& reader);
  // A path in firmware memory, walked no further than max_size bytes.
  static std::optional<DevicePath> FromFirmware(const efi::DevicePathProtocol* path, size_t max_size = kMaxSize);

  // One node (header included, its length field matching) followed by the end node.
  static std::optional<DevicePath> FromNode(ByteView node);
  // A media file-path node for a path such as u"\\EFI\\BOOT\\BOOTX64.EFI".
  static std::optional<DevicePath> FilePath(std::u16string_view path);
  // A firmware-volume file node.
  static DevicePath FirmwareFile(const efi::Guid& file_name);

  // The bytes with the end node; what the firmware takes.
  ByteView bytes() const { return bytes_; }
  size_t size() const { return bytes_.size(); }
  const efi::DevicePathProtocol* get() const { return reinterpret_cast<const efi::DevicePathProtocol*>(bytes_.data()); }
  // For firmware calls that take a non-const path and do not change it.
  efi::DevicePathProtocol* get_mutable() { return reinterpret_cast<efi::DevicePathProtocol*>(bytes_.data()); }
  bool IsEmpty() const { return bytes_.size() == kEndNodeSize; }

  // The nodes before the final end node; end-of-instance nodes of a multi-instance path included.
  Iterator begin() const { return Iterator(ByteView(bytes_).first(bytes_.size() - kEndNodeSize)); }
  Iterator end() const { return Iterator(ByteView(bytes_).subspan(bytes_.size() - kEndNodeSize, 0)); }
  size_t NodeCount() const;
  std::optional<DevicePathNode> LastNode() const;

  // This path's nodes, then the other's.
  DevicePath Append(const DevicePath& other) const;
  // Empty when the node is not a well-formed single node.
  std::optional<DevicePath> AppendNode(ByteView node) const;
  // The instances of a multi-instance path (console variables hold these).
  std::vector<DevicePath> Instances() const;
  // Whether this path begins with all of the other's nodes.
  bool StartsWith(const DevicePath& prefix) const;
  // The path without its last node; the empty path stays empty.
  DevicePath WithoutLastNode() const;

  // The concatenated text of the media file-path nodes, or empty when there are none.
  std::optional<std::u16string> FilePathText() const;
  // The firmware's text for the path, when it has the Device Path To Text protocol.
  std::optional<std::u16string> ToText(bool display_only = false, bool allow_shortcuts = false) const;

  friend bool operator==(const DevicePath& a, const DevicePath& b) { return a.bytes_ == b.bytes_; }

  static constexpr size_t kEndNodeSize = sizeof(efi::DevicePathProtocol);
  static constexpr size_t kMaxSize = 0x10000;

 private:
  explicit DevicePath(Bytes bytes) : bytes_(std::move(bytes)) {}
  ByteView NodeBytes() const { return ByteView(bytes_).first(bytes_.size() - kEndNodeSize); }

  Bytes bytes_;
};

// The checked path of a handle, when it has one.
std::optional<DevicePath> DevicePathOfHandle(efi::Handle handle);

// A node header for a node of `length` bytes.
constexpr efi::DevicePathProtocol MakeNodeHeader(uint8_t type, uint8_t sub_type, uint16_t length) {
  return {type, sub_type, {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}};
}

}  // namespace kova
