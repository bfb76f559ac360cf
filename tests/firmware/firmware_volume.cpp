#include "tests/firmware/firmware_volume.h"

#include <algorithm>
#include <cstring>

#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"

namespace kova::test {
namespace {

constexpr efi::FvAttributes kVolumeAttributes = 0x0004'0CFF;  // readable, locked for writing, memory mapped
constexpr efi::FvFileAttributes kFileAttributes = 0;
constexpr uint32_t kAuthenticationNone = 0;

}  // namespace

struct FirmwareVolumeThunks {
  static FirmwareVolume& Of(const efi::FirmwareVolume2Protocol* self) {
    return *reinterpret_cast<const FirmwareVolume::Instance*>(self)->owner;
  }
  static Status EFIAPI GetAttributes(const efi::FirmwareVolume2Protocol*, efi::FvAttributes* attributes) {
    if (attributes == nullptr) return Status::kInvalidParameter;
    *attributes = kVolumeAttributes;
    return Status::kSuccess;
  }
  static Status EFIAPI SetAttributes(const efi::FirmwareVolume2Protocol*, efi::FvAttributes*) {
    return Status::kAccessDenied;
  }
  static Status EFIAPI ReadFile(const efi::FirmwareVolume2Protocol* self, const efi::Guid* name, void** buffer,
                                uint64_t* size, uint8_t* type, efi::FvFileAttributes* attributes,
                                uint32_t* authentication) {
    return Of(self).ReadFile(name, buffer, size, type, attributes, authentication);
  }
  static Status EFIAPI ReadSection(const efi::FirmwareVolume2Protocol* self, const efi::Guid* name, uint8_t type,
                                   uint64_t instance, void** buffer, uint64_t* size, uint32_t* authentication) {
    return Of(self).ReadSection(name, type, instance, buffer, size, authentication);
  }
  static Status EFIAPI WriteFile(const efi::FirmwareVolume2Protocol*, uint32_t, efi::FvWritePolicy,
                                 efi::FvWriteFileData*) {
    return Status::kWriteProtected;
  }
  static Status EFIAPI GetNextFile(const efi::FirmwareVolume2Protocol* self, void* key, uint8_t* type, efi::Guid* name,
                                   efi::FvFileAttributes* attributes, uint64_t* size) {
    return Of(self).GetNextFile(key, type, name, attributes, size);
  }
  static Status EFIAPI GetInfo(const efi::FirmwareVolume2Protocol*, const efi::Guid*, uint64_t*, void*) {
    return Status::kUnsupported;
  }
  static Status EFIAPI SetInfo(const efi::FirmwareVolume2Protocol*, const efi::Guid*, uint64_t, const void*) {
    return Status::kUnsupported;
  }
};

FirmwareVolume::FirmwareVolume(Pool& pool, ProtocolDatabase& protocols, const efi::Guid& volume_name)
    : pool_(pool), protocols_(protocols) {
  instance_.protocol = {FirmwareVolumeThunks::GetAttributes,
                        FirmwareVolumeThunks::SetAttributes,
                        FirmwareVolumeThunks::ReadFile,
                        FirmwareVolumeThunks::ReadSection,
                        FirmwareVolumeThunks::WriteFile,
                        FirmwareVolumeThunks::GetNextFile,
                        sizeof(uint64_t),
                        nullptr,
                        FirmwareVolumeThunks::GetInfo,
                        FirmwareVolumeThunks::SetInfo};
  instance_.owner = this;
  Bytes name(sizeof(volume_name));
  std::memcpy(name.data(), &volume_name, sizeof(volume_name));
  device_path_ = device_paths::Append(
      device_paths::Node(efi::device_path::kTypeMedia, efi::device_path::kMediaFirmwareVolume, name), {});
  protocols_.InstallAll(&handle_, {{efi::DevicePathProtocol::kGuid, device_path_.data()},
                                   {efi::FirmwareVolume2Protocol::kGuid, &instance_.protocol}});
}

Bytes FirmwareVolume::FilePath(const efi::Guid& file) const {
  return device_paths::Append(device_path_, device_paths::Append(device_paths::FirmwareFile(file), {}));
}

void FirmwareVolume::AddFile(const efi::Guid& name, uint8_t type, std::vector<Section> sections) {
  for (auto& file : files_) {
    if (file.name != name) continue;
    for (auto& section : sections) file.sections.push_back(std::move(section));
    return;
  }
  files_.push_back({name, type, std::move(sections)});
}

FirmwareVolume::Section FirmwareVolume::FreeformSection(const efi::Guid& guid, ByteView data) {
  Section section{efi::section::kFreeformSubtypeGuid, {}};
  AppendBytes(section.data, guid);
  AppendBytes(section.data, data);
  return section;
}

const FirmwareVolume::File* FirmwareVolume::Find(const efi::Guid& name) const {
  for (const auto& file : files_) {
    if (file.name == name) return &file;
  }
  return nullptr;
}

Bytes FirmwareVolume::Contents(const File& file) {
  // The file's sections as they lie in the volume: each with its header, 4-byte aligned.
  Bytes bytes;
  for (const auto& section : file.sections) {
    while (bytes.size() % 4 != 0) bytes.push_back(0);
    efi::CommonSectionHeader header{};
    efi::Store24(header.size, static_cast<uint32_t>(section.data.size() + sizeof(header)));
    header.type = section.type;
    AppendBytes(bytes, header);
    AppendBytes(bytes, ByteView(section.data));
  }
  return bytes;
}

Status FirmwareVolume::Deliver(ByteView data, void** buffer, uint64_t* size) {
  if (*buffer == nullptr) {
    KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, data.size(), buffer));
    if (!data.empty()) std::memcpy(*buffer, data.data(), data.size());
    *size = data.size();
    return Status::kSuccess;
  }
  const uint64_t count = std::min<uint64_t>(*size, data.size());
  if (count != 0) std::memcpy(*buffer, data.data(), count);
  const bool short_buffer = *size < data.size();
  *size = data.size();
  return short_buffer ? Status::kWarnBufferTooSmall : Status::kSuccess;
}

std::optional<Bytes> FirmwareVolume::ReadImage(ByteView device_path) const {
  for (const auto& file : files_) {
    const Bytes path = FilePath(file.name);
    if (path.size() != device_path.size() || !std::equal(path.begin(), path.end(), device_path.begin())) continue;
    for (const auto& section : file.sections) {
      if (section.type == efi::section::kPe32) return section.data;
    }
  }
  return std::nullopt;
}

Status FirmwareVolume::ReadFile(const efi::Guid* name, void** buffer, uint64_t* size, uint8_t* type,
                                efi::FvFileAttributes* attributes, uint32_t* authentication) {
  if (name == nullptr || size == nullptr || type == nullptr || attributes == nullptr || authentication == nullptr) {
    return Status::kInvalidParameter;
  }
  const File* file = Find(*name);
  if (file == nullptr) return Status::kNotFound;
  const Bytes contents = Contents(*file);
  *type = file->type;
  *attributes = kFileAttributes;
  *authentication = kAuthenticationNone;
  if (buffer == nullptr) {
    *size = contents.size();
    return Status::kSuccess;
  }
  return Deliver(contents, buffer, size);
}

Status FirmwareVolume::ReadSection(const efi::Guid* name, uint8_t type, uint64_t instance, void** buffer,
                                   uint64_t* size, uint32_t* authentication) {
  if (name == nullptr || buffer == nullptr || size == nullptr || authentication == nullptr) {
    return Status::kInvalidParameter;
  }
  const File* file = Find(*name);
  if (file == nullptr) return Status::kNotFound;
  *authentication = kAuthenticationNone;
  if (type == efi::section::kAll) return Deliver(Contents(*file), buffer, size);
  uint64_t seen = 0;
  for (const auto& section : file->sections) {
    if (section.type != type) continue;
    if (seen++ == instance) return Deliver(section.data, buffer, size);
  }
  return Status::kNotFound;
}

Status FirmwareVolume::GetNextFile(void* key, uint8_t* type, efi::Guid* name, efi::FvFileAttributes* attributes,
                                   uint64_t* size) {
  if (key == nullptr || type == nullptr || name == nullptr || attributes == nullptr || size == nullptr) {
    return Status::kInvalidParameter;
  }
  uint64_t index = LoadUnaligned<uint64_t>(key);
  for (; index < files_.size(); ++index) {
    const File& file = files_[index];
    if (*type != 0 && file.type != *type) continue;
    *type = file.type;
    *name = file.name;
    *attributes = kFileAttributes;
    *size = Contents(file).size();
    StoreUnaligned<uint64_t>(key, index + 1);
    return Status::kSuccess;
  }
  StoreUnaligned<uint64_t>(key, index);
  return Status::kNotFound;
}

}  // namespace kova::test
