#pragma once
// Files over the Simple File System protocol: the list of volumes, and an owner for an open file that closes it
// when it goes, with whole-file reads, writes, truncation, deletion and directory listings.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/device_path.h"
#include "platform/efi/file.h"
#include "platform/pool.h"

namespace kova {

struct FileInformation {
  std::u16string name;
  uint64_t file_size = 0;
  uint64_t physical_size = 0;
  uint64_t attributes = 0;
  efi::Time create_time{};
  efi::Time last_access_time{};
  efi::Time modification_time{};

  bool IsDirectory() const { return (attributes & efi::kFileDirectory) != 0; }
};

// Checked reading of a FileInfo record (a directory entry or GetInfo's answer); empty when it is malformed.
std::optional<FileInformation> ParseFileInfo(ByteView record);

struct VolumeInformation {
  std::u16string label;
  uint64_t volume_size = 0;
  uint64_t free_space = 0;
  uint32_t block_size = 0;
  bool read_only = false;
};

class File {
 public:
  File() = default;
  explicit File(efi::FileProtocol* file) : file_(file) {}
  File(File&& other) noexcept : file_(std::exchange(other.file_, nullptr)) {}
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { (void)Close(); }

  efi::FileProtocol* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // A path relative to this directory (or absolute, from the volume's root), with kFileMode* flags.
  Result<File> Open(std::u16string_view path, uint64_t mode = efi::kFileModeRead, uint64_t attributes = 0) const;
  // Opens for writing, making the file when it is missing.
  Result<File> Create(std::u16string_view path) const;

  // Reads at the position; the count is 0 at the end of the file.
  Result<size_t> Read(MutableByteView buffer) const;
  // The whole file from its start, in pool memory, since files can be large; kBadBufferSize when it is larger
  // than the caller takes.
  Result<PoolBuffer> ReadAll(uint64_t max_size = UINT64_MAX) const;
  // Writes all of the data at the position.
  Status Write(ByteView data) const;

  Status SetPosition(uint64_t position) const;
  Result<uint64_t> Position() const;
  Status Flush() const;
  // Sets the file's size, cutting or extending it.
  Status Truncate(uint64_t size) const;
  // Gives the file another name in its own folder; kAccessDenied when the folder has one of that name.
  Status Rename(std::u16string_view name) const;

  Result<FileInformation> Info() const;
  // The entries of a directory without "." and "..".
  Result<std::vector<FileInformation>> ReadDirectory() const;
  Result<VolumeInformation> VolumeInfo() const;

  // Deletes the file and closes it. A file that the firmware could not delete gives kAccessDenied.
  Status Delete();
  // A close can fail (the firmware wrote back what it held and could not): the handle is gone all the same.
  Status Close();

 private:
  Result<Bytes> GetInfoRecord(const efi::Guid& type) const;

  efi::FileProtocol* file_ = nullptr;
};

// One file system, with the path of the device that it lives on (empty when the handle has none).
struct Volume {
  efi::Handle handle = nullptr;
  efi::SimpleFileSystemProtocol* file_system = nullptr;
  DevicePath device_path;

  Result<File> OpenRoot() const;
};

// Every volume, in the firmware's handle order.
std::vector<Volume> ListVolumes();

}  // namespace kova
