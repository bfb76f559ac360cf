#include "tests/firmware/dispatcher.h"

#include <algorithm>
#include <cstring>

#include "common/byte_reader.h"
#include "tests/firmware/images.h"
#include "tests/firmware/protocol_database.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {
namespace {

constexpr size_t kBlockMapEnd = sizeof(efi::FvBlockMapEntry);

Dispatcher& D() { return TestFirmware::Current().dispatcher(); }

namespace thunks {
Status EFIAPI AddMemorySpace(efi::GcdMemoryType, efi::PhysicalAddress, uint64_t, uint64_t) {
  return Status::kUnsupported;
}
Status EFIAPI AllocateMemorySpace(efi::GcdAllocateType, efi::GcdMemoryType, uint64_t, uint64_t, efi::PhysicalAddress*,
                                  efi::Handle, efi::Handle) {
  return Status::kUnsupported;
}
Status EFIAPI FreeMemorySpace(efi::PhysicalAddress, uint64_t) { return Status::kUnsupported; }
Status EFIAPI RemoveMemorySpace(efi::PhysicalAddress, uint64_t) { return Status::kUnsupported; }
Status EFIAPI GetMemorySpaceDescriptor(efi::PhysicalAddress, efi::GcdMemorySpaceDescriptor*) {
  return Status::kUnsupported;
}
Status EFIAPI SetMemorySpaceAttributes(efi::PhysicalAddress, uint64_t, uint64_t) { return Status::kUnsupported; }
Status EFIAPI GetMemorySpaceMap(uint64_t*, efi::GcdMemorySpaceDescriptor**) { return Status::kUnsupported; }
Status EFIAPI AddIoSpace(efi::GcdIoType, efi::PhysicalAddress, uint64_t) { return Status::kUnsupported; }
Status EFIAPI AllocateIoSpace(efi::GcdAllocateType, efi::GcdIoType, uint64_t, uint64_t, efi::PhysicalAddress*,
                              efi::Handle, efi::Handle) {
  return Status::kUnsupported;
}
Status EFIAPI FreeIoSpace(efi::PhysicalAddress, uint64_t) { return Status::kUnsupported; }
Status EFIAPI RemoveIoSpace(efi::PhysicalAddress, uint64_t) { return Status::kUnsupported; }
Status EFIAPI GetIoSpaceDescriptor(efi::PhysicalAddress, efi::GcdIoSpaceDescriptor*) { return Status::kUnsupported; }
Status EFIAPI GetIoSpaceMap(uint64_t*, efi::GcdIoSpaceDescriptor**) { return Status::kUnsupported; }
Status EFIAPI Dispatch() { return D().Dispatch(); }
Status EFIAPI Schedule(efi::Handle, const efi::Guid*) { return Status::kNotFound; }
Status EFIAPI Trust(efi::Handle, const efi::Guid*) { return Status::kNotFound; }
Status EFIAPI ProcessFirmwareVolume(const void* header, uint64_t size, efi::Handle* handle) {
  return D().ProcessFirmwareVolume(header, size, handle);
}
Status EFIAPI SetMemorySpaceCapabilities(efi::PhysicalAddress, uint64_t, uint64_t) { return Status::kUnsupported; }
}  // namespace thunks

std::optional<std::vector<FirmwareVolume::Section>> ParseSections(ByteReader reader) {
  std::vector<FirmwareVolume::Section> sections;
  while (reader.remaining() >= sizeof(efi::CommonSectionHeader)) {
    const size_t start = reader.position();
    const auto header = reader.Read<efi::CommonSectionHeader>();
    uint64_t size = efi::Load24(header->size);
    size_t header_size = sizeof(efi::CommonSectionHeader);
    if (size == efi::kSectionSizeExtended) {
      const auto extended = reader.Read<uint32_t>();
      if (!extended) return std::nullopt;
      size = *extended;
      header_size = sizeof(efi::CommonSectionHeader2);
    }
    if (size < header_size) return std::nullopt;
    const auto data = reader.ReadBytes(size - header_size);
    if (!data) return std::nullopt;
    sections.push_back({header->type, Bytes(data->begin(), data->end())});
    const size_t next = (start + size + 3) & ~size_t{3};
    if (next >= reader.size()) break;
    reader.Seek(next);
  }
  return sections;
}

}  // namespace

std::optional<std::vector<FirmwareVolume::File>> ParseFirmwareVolume(ByteView image, efi::Guid* name) {
  ByteReader reader(image);
  const auto header = reader.Peek<efi::FirmwareVolumeHeader>();
  if (!header || header->signature != efi::kFirmwareVolumeSignature) return std::nullopt;
  if (header->file_system_guid != efi::kFirmwareFileSystem2Guid &&
      header->file_system_guid != efi::kFirmwareFileSystem3Guid) {
    return std::nullopt;
  }
  if (header->fv_length > image.size() || header->header_length < sizeof(efi::FirmwareVolumeHeader) + kBlockMapEnd ||
      header->header_length > header->fv_length || header->header_length % 2 != 0) {
    return std::nullopt;
  }
  uint16_t sum = 0;
  for (size_t i = 0; i < header->header_length; i += 2)
    sum = static_cast<uint16_t>(sum + LoadUnaligned<uint16_t>(&image[i]));
  if (sum != 0) return std::nullopt;
  const ByteView volume = image.first(header->fv_length);
  const bool erase_polarity = (header->attributes & efi::fvb2::kErasePolarity) != 0;

  size_t offset = header->header_length;
  *name = efi::Guid{};
  if (header->ext_header_offset != 0) {
    const auto ext = ByteReader(volume).At(header->ext_header_offset, sizeof(efi::FirmwareVolumeExtHeader));
    if (!ext) return std::nullopt;
    const auto ext_header = ByteReader(*ext).Read<efi::FirmwareVolumeExtHeader>();
    *name = ext_header->fv_name;
    offset = std::max<size_t>(offset, header->ext_header_offset + ext_header->ext_header_size);
  }

  std::vector<FirmwareVolume::File> files;
  for (offset = (offset + 7) & ~size_t{7}; offset + sizeof(efi::FfsFileHeader) <= volume.size();) {
    const ByteView raw = volume.subspan(offset, sizeof(efi::FfsFileHeader));
    // Erased space ends the files.
    if (std::all_of(raw.begin(), raw.end(), [&](uint8_t b) { return b == (erase_polarity ? 0xFF : 0x00); })) break;
    const auto file = LoadUnaligned<efi::FfsFileHeader>(raw.data());
    uint64_t size = efi::Load24(file.size);
    size_t header_size = sizeof(efi::FfsFileHeader);
    if ((file.attributes & efi::kFfsAttribLargeFile) != 0) {
      if (offset + sizeof(efi::FfsFileHeader2) > volume.size()) break;
      size = LoadUnaligned<efi::FfsFileHeader2>(volume.data() + offset).extended_size;
      header_size = sizeof(efi::FfsFileHeader2);
    }
    if (size < header_size || size > volume.size() - offset) break;
    uint8_t header_sum = 0;
    for (size_t i = 0; i < sizeof(efi::FfsFileHeader); ++i) {
      const bool skipped = i == offsetof(efi::FfsFileHeader, file_checksum) || i == offsetof(efi::FfsFileHeader, state);
      if (!skipped) header_sum = static_cast<uint8_t>(header_sum + raw[i]);
    }
    const uint8_t written = erase_polarity ? static_cast<uint8_t>(~file.state) : file.state;
    const bool valid = header_sum == 0 && (written & efi::kFfsDataValid) != 0 &&
                       (written & (efi::kFfsDeleted | efi::kFfsHeaderInvalid)) == 0;
    if (valid && file.type != efi::fv_file::kFfsPad) {
      auto sections = ParseSections(ByteReader(volume.subspan(offset + header_size, size - header_size)));
      if (sections) files.push_back({file.name, file.type, std::move(*sections)});
    }
    offset = (offset + size + 7) & ~size_t{7};
  }
  return files;
}

Dispatcher::Dispatcher(Pool& pool, ProtocolDatabase& protocols, Images& images)
    : pool_(pool), protocols_(protocols), images_(images) {
  table_ = {{efi::DxeServicesTable::kSignature, (1u << 16) | 10u, sizeof(efi::DxeServicesTable), 0, 0},
            thunks::AddMemorySpace,
            thunks::AllocateMemorySpace,
            thunks::FreeMemorySpace,
            thunks::RemoveMemorySpace,
            thunks::GetMemorySpaceDescriptor,
            thunks::SetMemorySpaceAttributes,
            thunks::GetMemorySpaceMap,
            thunks::AddIoSpace,
            thunks::AllocateIoSpace,
            thunks::FreeIoSpace,
            thunks::RemoveIoSpace,
            thunks::GetIoSpaceDescriptor,
            thunks::GetIoSpaceMap,
            thunks::Dispatch,
            thunks::Schedule,
            thunks::Trust,
            thunks::ProcessFirmwareVolume,
            thunks::SetMemorySpaceCapabilities};
}

Status Dispatcher::ProcessFirmwareVolume(const void* header, uint64_t size, efi::Handle* handle) {
  if (header == nullptr || handle == nullptr) return Status::kInvalidParameter;
  efi::Guid name{};
  auto files = ParseFirmwareVolume(ByteView(static_cast<const uint8_t*>(header), size), &name);
  if (!files) return Status::kVolumeCorrupted;
  if (name == efi::Guid{}) {
    // A volume without a name gets one of its own, so that its files have distinct paths.
    name = {0x4B4F5641, 0x4E56, static_cast<uint16_t>(volumes_.size()), {0x46, 0x56, 0, 0, 0, 0, 0, 1}};
  }
  auto volume = std::make_unique<FirmwareVolume>(pool_, protocols_, name);
  for (auto& file : *files) volume->AddFile(file.name, file.type, std::move(file.sections));
  *handle = volume->handle();
  volumes_.push_back(std::move(volume));
  return Status::kSuccess;
}

Status Dispatcher::Dispatch() {
  int started = 0;
  for (const auto& volume : volumes_) {
    for (size_t i = 0; i < volume->files().size(); ++i) {
      const auto& file = volume->files()[i];
      if (file.type != efi::fv_file::kDriver || !dispatched_.insert({volume.get(), i}).second) continue;
      Bytes path = volume->FilePath(file.name);
      efi::Handle image = nullptr;
      if (IsError(images_.LoadImage(false, firmware_image_, reinterpret_cast<efi::DevicePathProtocol*>(path.data()),
                                    nullptr, 0, &image))) {
        continue;
      }
      images_.StartImage(image, nullptr, nullptr);
      ++started;
    }
  }
  return started == 0 ? Status::kNotFound : Status::kSuccess;
}

std::optional<Bytes> Dispatcher::ReadImage(ByteView device_path) const {
  for (const auto& volume : volumes_) {
    if (auto image = volume->ReadImage(device_path)) return image;
  }
  return std::nullopt;
}

}  // namespace kova::test
