#pragma once
// Firmware Volume 2 over files held in memory: ReadFile, ReadSection with section instances (so a section of type
// 0x18 comes back with its GUID first, as on the firmware) and GetNextFile. The volume is read-only.

#include <cstdint>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/firmware_volume.h"

namespace kova::test {

class Pool;
class ProtocolDatabase;

class FirmwareVolume {
 public:
  struct Section {
    uint8_t type;
    Bytes data;  // after the section header
  };
  struct File {
    efi::Guid name;
    uint8_t type;
    std::vector<Section> sections;
  };

  FirmwareVolume(Pool& pool, ProtocolDatabase& protocols, const efi::Guid& volume_name);
  FirmwareVolume(const FirmwareVolume&) = delete;
  FirmwareVolume& operator=(const FirmwareVolume&) = delete;

  efi::Handle handle() const { return handle_; }
  const Bytes& device_path() const { return device_path_; }
  // The path of a file in this volume.
  Bytes FilePath(const efi::Guid& file) const;

  // Adds a file, or sections to a file already there.
  void AddFile(const efi::Guid& name, uint8_t type, std::vector<Section> sections);
  // A freeform section (type 0x18): its GUID, then the data.
  static Section FreeformSection(const efi::Guid& guid, ByteView data);
  const std::vector<File>& files() const { return files_; }
  // The PE32 section of the file that a device path names, for LoadImage of a driver in the volume.
  std::optional<Bytes> ReadImage(ByteView device_path) const;

  // The protocol's operations.
  Status ReadFile(const efi::Guid* name, void** buffer, uint64_t* size, uint8_t* type,
                  efi::FvFileAttributes* attributes, uint32_t* authentication);
  Status ReadSection(const efi::Guid* name, uint8_t type, uint64_t instance, void** buffer, uint64_t* size,
                     uint32_t* authentication);
  Status GetNextFile(void* key, uint8_t* type, efi::Guid* name, efi::FvFileAttributes* attributes, uint64_t* size);

 private:
  struct Instance {
    efi::FirmwareVolume2Protocol protocol;  // first, so that the protocol's address is the record's
    FirmwareVolume* owner;
  };
  friend struct FirmwareVolumeThunks;

  const File* Find(const efi::Guid& name) const;
  static Bytes Contents(const File& file);
  Status Deliver(ByteView data, void** buffer, uint64_t* size);

  Pool& pool_;
  ProtocolDatabase& protocols_;
  Instance instance_{};
  Bytes device_path_;
  efi::Handle handle_ = nullptr;
  std::vector<File> files_;
};

}  // namespace kova::test
