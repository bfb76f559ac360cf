#pragma once
// Storage for host tests: volumes with an in-memory file tree behind Simple File System (names match without regard
// to case, as on FAT), and disks of bytes behind Block IO. Each volume is a disk handle and a partition handle with
// device paths like the firmware's (USB for removable drives, SATA for fixed ones); the partition carries the file
// system, and both have Disk IO. A test fills and reads the files, pulls a removable drive out, and makes writes fail.

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/block_io.h"
#include "platform/efi/file.h"
#include "tests/firmware/faults.h"

namespace kova::test {

class Events;
class ProtocolDatabase;

class Volume {
  friend struct VolumeThunks;

 public:
  struct Options {
    std::u16string label = u"KOVA";
    bool removable = true;
    bool read_only = false;
    uint64_t capacity = 64ull << 20;  // bytes, for the free space and for writes that fill the volume
    uint32_t block_size = 512;
    uint64_t disk_blocks = 2048;  // the Block IO disk behind the volume
  };

  Volume(ProtocolDatabase& protocols, Events& events, int index, Options options);
  Volume(const Volume&) = delete;
  Volume& operator=(const Volume&) = delete;
  ~Volume();

  // Files, for tests. Paths are "\"-separated from the root; missing directories are made on the way.
  void WriteFile(std::u16string_view path, ByteView contents);
  void MakeDirectory(std::u16string_view path);
  std::optional<Bytes> ReadFile(std::u16string_view path) const;
  bool Exists(std::u16string_view path) const;
  bool Remove(std::u16string_view path);
  // The names in a directory, in the order they were made.
  std::vector<std::u16string> List(std::u16string_view path = u"\\") const;
  // Every write and create fails with `status` until cleared with kSuccess.
  void FailWrites(Status status) { failing_writes_ = status; }
  // Opens, writes and closes of files also ask this switch.
  void SetFaults(FaultSwitch* faults) { faults_ = faults; }
  const std::u16string& label() const { return options_.label; }

  // The disk behind Block IO.
  Bytes& disk() { return disk_; }

  // Handles and paths.
  efi::Handle disk_handle() const { return disk_handle_; }
  efi::Handle partition_handle() const { return partition_handle_; }
  const Bytes& disk_path() const { return disk_path_; }
  const Bytes& partition_path() const { return partition_path_; }
  // A path to a file on this volume: the partition's path and a file-path node.
  Bytes FilePath(std::u16string_view path) const;
  // Takes the drive out: its handles go, and files still open report EFI_NO_MEDIA.
  void Eject();
  bool present() const { return partition_handle_ != nullptr; }
  size_t open_files() const { return open_.size(); }

  // The file system's operations; a file handle is the address of its record.
  Status OpenVolume(efi::FileProtocol** root);
  Status Open(efi::FileProtocol* self, efi::FileProtocol** handle, const efi::Char16* name, uint64_t mode,
              uint64_t attributes);
  Status Close(efi::FileProtocol* self);
  Status Delete(efi::FileProtocol* self);
  Status Read(efi::FileProtocol* self, uint64_t* size, void* buffer);
  Status Write(efi::FileProtocol* self, uint64_t* size, const void* buffer);
  Status GetPosition(efi::FileProtocol* self, uint64_t* position);
  Status SetPosition(efi::FileProtocol* self, uint64_t position);
  Status GetInfo(efi::FileProtocol* self, const efi::Guid* type, uint64_t* size, void* buffer);
  Status SetInfo(efi::FileProtocol* self, const efi::Guid* type, uint64_t size, const void* buffer);
  Status Flush(efi::FileProtocol* self);
  Status ReadBlocks(bool partition, uint32_t media_id, efi::Lba lba, uint64_t size, void* buffer);
  Status WriteBlocks(bool partition, uint32_t media_id, efi::Lba lba, uint64_t size, const void* buffer);
  Status ReadDisk(bool partition, uint32_t media_id, uint64_t offset, uint64_t size, void* buffer);
  Status WriteDisk(bool partition, uint32_t media_id, uint64_t offset, uint64_t size, const void* buffer);

  bool Owns(const efi::FileProtocol* file) const;
  static Volume* OwnerOf(const efi::FileProtocol* file);

 private:
  struct Node {
    std::u16string name;
    bool directory = false;
    uint64_t attributes = 0;
    Bytes data;
    std::vector<std::shared_ptr<Node>> children;
    std::weak_ptr<Node> parent;
  };
  struct OpenFile {
    efi::FileProtocol protocol;  // first, so that the protocol's address is the record's
    Volume* volume;
    std::shared_ptr<Node> node;
    uint64_t mode;
    uint64_t position = 0;
  };
  struct BlockDevice {
    efi::BlockIoProtocol protocol;  // first, for the same reason
    efi::BlockIoMedia media;
    Volume* volume;
    bool partition;
  };
  struct DiskDevice {
    efi::DiskIoProtocol protocol;  // first, for the same reason
    BlockDevice* blocks;
  };

  OpenFile* Find(efi::FileProtocol* self);
  std::shared_ptr<Node> Walk(const std::shared_ptr<Node>& from, std::u16string_view path, bool make_directories,
                             std::shared_ptr<Node>* parent, std::u16string* leaf) const;
  efi::FileProtocol* NewHandle(std::shared_ptr<Node> node, uint64_t mode);
  uint64_t Used() const;
  Bytes Info(const Node& node) const;
  Bytes SystemInfo() const;

  ProtocolDatabase& protocols_;
  Events& events_;
  Options options_;
  std::shared_ptr<Node> root_;
  std::map<efi::FileProtocol*, std::unique_ptr<OpenFile>> open_;
  struct FileSystem {
    efi::SimpleFileSystemProtocol protocol;  // first, for the same reason
    Volume* volume;
  };
  FileSystem file_system_{};
  BlockDevice disk_device_{};
  BlockDevice partition_device_{};
  DiskDevice disk_io_{};
  DiskDevice partition_io_{};
  Bytes disk_;
  Bytes disk_path_;
  Bytes partition_path_;
  efi::Handle disk_handle_ = nullptr;
  efi::Handle partition_handle_ = nullptr;
  Status failing_writes_ = Status::kSuccess;
  FaultSwitch* faults_ = nullptr;
};

class Volumes {
 public:
  Volumes(ProtocolDatabase& protocols, Events& events) : protocols_(protocols), events_(events) {}

  // Adds a drive and installs its handles.
  Volume& Add(Volume::Options options = {});
  Volume& Add(std::u16string label, bool removable) {
    Volume::Options options;
    options.label = std::move(label);
    options.removable = removable;
    return Add(options);
  }
  const std::list<std::unique_ptr<Volume>>& all() const { return volumes_; }
  // The contents of the file a device path names (a volume's partition path and a file path), for LoadImage. With
  // the boot policy, the path of a whole drive or partition names its removable-media boot file.
  static constexpr std::u16string_view kDefaultBootFile = u"\\EFI\\BOOT\\BOOTX64.EFI";
  std::optional<Bytes> ReadFile(ByteView device_path, bool boot_policy = false) const;
  // Lines for files left open, which the fixture reports.
  std::vector<std::string> DescribeOpenFiles() const;
  // Drives added from now on ask this switch.
  void SetFaults(FaultSwitch* faults) { faults_ = faults; }

 private:
  ProtocolDatabase& protocols_;
  Events& events_;
  std::list<std::unique_ptr<Volume>> volumes_;
  FaultSwitch* faults_ = nullptr;
};

}  // namespace kova::test
