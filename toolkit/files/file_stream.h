#pragma once
// The files that the drawing library and the font loader read. "file://" names are files on a file-system volume
// (the driver's own first, then every other); other names come from the driver's built-in files. Below that, a
// handle opens a device-style name "device:path": "fsN:" a file-system volume, a volume label ("_" for a space),
// "fvN:" a firmware-volume file by GUID or user-interface name (":type" a section), or with no name the whole volume,
// "A:start:size" memory, "BN:offset:length" bytes of a block device and "LN:" the one file of a Load File device.
// Everything is read-only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/file.h"

namespace kova::toolkit {

enum class Whence : int { kStart = 0, kCurrent = 1, kEnd = 2 };

// Files that the driver carries in its image ("DroidSans.ttf", the built-in font). The data must outlive the driver.
void RegisterBuiltInFile(std::string name, ByteView data);

class CFileHandle {
 public:
  enum class Kind { kLoadFile = 0, kMemory = 1, kFirmwareVolume = 2, kFileSystem = 3, kBlockDevice = 4 };
  static constexpr size_t kMaxNameLength = 511;

  // Null for a name that no source can open.
  static std::unique_ptr<CFileHandle> Open(std::string_view name, uint64_t mode, uint8_t default_section_type);
  ~CFileHandle();
  CFileHandle(const CFileHandle&) = delete;
  CFileHandle& operator=(const CFileHandle&) = delete;

  // Reads `count` bytes at the position; kEndOfFile when they pass the end. `count` becomes what was read.
  Status Read(void* buffer, size_t& count);
  Status Seek(uint64_t offset, Whence whence);
  uint64_t GetSize();
  Kind kind() const { return kind_; }
  uint64_t position() const { return position_; }

 private:
  CFileHandle() = default;
  bool OpenOnFs(const Volume& volume, std::string_view path, uint64_t mode);
  bool OpenOnFv(efi::Handle handle, std::string_view name, uint8_t section_type);

  Kind kind_ = Kind::kMemory;
  efi::Handle device_ = nullptr;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
  uint64_t range_start_ = 0;
  uint32_t media_id_ = 0;
  File file_;
  efi::Guid fv_file_{};
  // A whole firmware volume (an empty file name): read where its block service maps it.
  bool whole_volume_ = false;
  uint64_t volume_base_ = 0;
  uint8_t section_type_ = 0;
  std::optional<Bytes> fv_data_;
};

// The stream level, as the drawing library's file stream uses it.
class CFileStream {
 public:
  // Flags: bit 0 read, bit 1 write (no write operation exists). Null when the name does not open.
  static std::unique_ptr<CFileStream> Open(std::string_view name, uint32_t flags = 1);
  // The bytes read: 0 at the end; a memory file gives all of the count or nothing.
  size_t Read(void* buffer, size_t count);
  Status Seek(int64_t offset, Whence whence);
  uint64_t size() const { return size_; }
  uint64_t position() const { return position_; }
  // The bytes of a built-in file; empty for a file on a device.
  ByteView memory() const { return memory_; }

 private:
  CFileStream() = default;
  ByteView memory_;
  std::unique_ptr<CFileHandle> handle_;
  uint64_t position_ = 0;
  uint64_t size_ = 0;
};

// The whole file under a stream name, or nothing.
std::optional<Bytes> ReadWholeFile(std::string_view name);

}  // namespace kova::toolkit
