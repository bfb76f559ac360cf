#pragma once
// A firmware volume that holds one file, the driver's own, with the GUID-named sections a test gives it; it is
// installed as the device of the driver's image, as the firmware's dispatcher leaves it.

#include <cstring>
#include <vector>

#include "common/byte_reader.h"
#include "common/bytes.h"
#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/loaded_image.h"
#include "tests/firmware/test_firmware.h"

namespace kova::test {

class FakeVolume {
 public:
  FakeVolume(TestFirmware& firmware, std::vector<Bytes> sections) : sections_(std::move(sections)) {
    protocol_.read_section = ReadSection;
    efi::LoadedImageProtocol* image = firmware.images().LoadedImage(firmware.image_handle());
    const auto* path = reinterpret_cast<const uint8_t*>(image->file_path);
    file_ = LoadUnaligned<efi::Guid>(path + sizeof(efi::DevicePathProtocol));
    firmware.protocols().InstallProtocolInterface(&handle_, &efi::FirmwareVolume2Protocol::kGuid,
                                                  efi::InterfaceType::kNative, &protocol_);
    image->device_handle = handle_;
  }

  // Section data as the volume returns it: the GUID, then the bytes.
  static Bytes GuidSection(const efi::Guid& guid, ByteView data) {
    Bytes section;
    AppendBytes(section, guid);
    AppendBytes(section, data);
    return section;
  }

 private:
  static Status EFIAPI ReadSection(const efi::FirmwareVolume2Protocol* self, const efi::Guid* name, uint8_t type,
                                   uint64_t instance, void** buffer, uint64_t* size, uint32_t* authentication) {
    const auto* volume = reinterpret_cast<const FakeVolume*>(self);
    if (*name != volume->file_ || type != efi::section::kFreeformSubtypeGuid) return Status::kNotFound;
    if (instance >= volume->sections_.size()) return Status::kNotFound;
    const Bytes& section = volume->sections_[instance];
    KOVA_TRY(TestFirmware::Current().pool().AllocatePool(efi::MemoryType::kBootServicesData, section.size(), buffer));
    std::memcpy(*buffer, section.data(), section.size());
    *size = section.size();
    *authentication = 0;
    return Status::kSuccess;
  }

  efi::FirmwareVolume2Protocol protocol_{};  // first, so that the protocol's address is the volume's
  efi::Guid file_{};
  std::vector<Bytes> sections_;
  efi::Handle handle_ = nullptr;
};

}  // namespace kova::test
