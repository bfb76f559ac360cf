#pragma once
// File systems: a volume opens its root directory, and a file opens files relative to itself. Information about a
// file or a volume is read and written as typed records named by GUID.

#include "platform/efi/base.h"

namespace kova::efi {

inline constexpr uint64_t kFileModeRead = 0x0000000000000001;
inline constexpr uint64_t kFileModeWrite = 0x0000000000000002;
inline constexpr uint64_t kFileModeCreate = 0x8000000000000000;

inline constexpr uint64_t kFileReadOnly = 0x01;
inline constexpr uint64_t kFileHidden = 0x02;
inline constexpr uint64_t kFileSystem = 0x04;
inline constexpr uint64_t kFileReserved = 0x08;
inline constexpr uint64_t kFileDirectory = 0x10;
inline constexpr uint64_t kFileArchive = 0x20;
inline constexpr uint64_t kFileValidAttributes = 0x37;

// Setting the position to this moves it to the end of the file.
inline constexpr uint64_t kFilePositionEnd = 0xFFFFFFFFFFFFFFFF;

struct FileIoToken {
  Event event;
  Status status;
  uint64_t buffer_size;
  void* buffer;
};
static_assert(sizeof(FileIoToken) == 32);

struct FileProtocol {
  static constexpr uint64_t kRevision = 0x00010000;
  static constexpr uint64_t kRevision2 = 0x00020000;

  uint64_t revision;
  Status(EFIAPI* open)(FileProtocol* self, FileProtocol** new_handle, const Char16* file_name, uint64_t open_mode,
                       uint64_t attributes);
  Status(EFIAPI* close)(FileProtocol* self);
  // Closes the handle in any case; kWarnDeleteFailure when the file stays.
  Status(EFIAPI* delete_file)(FileProtocol* self);
  // On a directory each read yields one FileInfo record, and a size of 0 at the end.
  Status(EFIAPI* read)(FileProtocol* self, uint64_t* buffer_size, void* buffer);
  Status(EFIAPI* write)(FileProtocol* self, uint64_t* buffer_size, const void* buffer);
  Status(EFIAPI* get_position)(FileProtocol* self, uint64_t* position);
  Status(EFIAPI* set_position)(FileProtocol* self, uint64_t position);
  Status(EFIAPI* get_info)(FileProtocol* self, const Guid* information_type, uint64_t* buffer_size, void* buffer);
  Status(EFIAPI* set_info)(FileProtocol* self, const Guid* information_type, uint64_t buffer_size, const void* buffer);
  Status(EFIAPI* flush)(FileProtocol* self);
  // Revision 2 and later.
  Status(EFIAPI* open_ex)(FileProtocol* self, FileProtocol** new_handle, const Char16* file_name, uint64_t open_mode,
                          uint64_t attributes, FileIoToken* token);
  Status(EFIAPI* read_ex)(FileProtocol* self, FileIoToken* token);
  Status(EFIAPI* write_ex)(FileProtocol* self, FileIoToken* token);
  Status(EFIAPI* flush_ex)(FileProtocol* self, FileIoToken* token);
};
static_assert(offsetof(FileProtocol, read) == 32);
static_assert(offsetof(FileProtocol, get_info) == 64);
static_assert(sizeof(FileProtocol) == 120);

struct SimpleFileSystemProtocol {
  static constexpr Guid kGuid = {0x964E5B22, 0x6459, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint64_t revision;
  Status(EFIAPI* open_volume)(SimpleFileSystemProtocol* self, FileProtocol** root);
};
static_assert(sizeof(SimpleFileSystemProtocol) == 16);

// A file's information record; the zero-ended file name follows, and `size` covers it.
struct FileInfo {
  static constexpr Guid kGuid = {0x09576E92, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint64_t size;
  uint64_t file_size;
  uint64_t physical_size;
  Time create_time;
  Time last_access_time;
  Time modification_time;
  uint64_t attribute;
};
static_assert(sizeof(FileInfo) == 80);
inline constexpr size_t kFileInfoNameOffset = sizeof(FileInfo);

// A volume's information record; the zero-ended label follows at kFileSystemInfoLabelOffset.
struct FileSystemInfo {
  static constexpr Guid kGuid = {0x09576E93, 0x6D3F, 0x11D2, {0x8E, 0x39, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

  uint64_t size;
  bool read_only;
  uint64_t volume_size;
  uint64_t free_space;
  uint32_t block_size;
};
static_assert(offsetof(FileSystemInfo, volume_size) == 16 && offsetof(FileSystemInfo, block_size) == 32);
inline constexpr size_t kFileSystemInfoLabelOffset = 36;

// The volume label alone: a zero-ended string.
struct FileSystemVolumeLabel {
  static constexpr Guid kGuid = {0xDB47D7D3, 0xFE81, 0x11D3, {0x9A, 0x35, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};
};

}  // namespace kova::efi
