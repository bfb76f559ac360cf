#include "board/image_provider.h"

#include <cstddef>
#include <vector>

#include "board/image_package.h"
#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/image_provider.h"
#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

using efi::ImageProviderProtocol;

// An open package: the raw section as the firmware volume handed it over, and its index.
struct OpenPackage {
  efi::Guid guid{};
  void* section = nullptr;
  ImagePackage index;
};

Status EFIAPI Unused(ImageProviderProtocol*) { return Status::kUnsupported; }
Status EFIAPI OpenPackageCall(ImageProviderProtocol* self, const efi::Guid* package);
Status EFIAPI GetImage(ImageProviderProtocol* self, const efi::Guid* package, uint16_t id, const void** data,
                       uint64_t* size);
Status EFIAPI ClosePackage(ImageProviderProtocol* self, const efi::Guid* package);
Status EFIAPI GetFrame(ImageProviderProtocol* self, const efi::Guid* package, uint16_t id, uint32_t frame_count,
                       uint32_t frame_index, const void** data, uint64_t* size);

ImageProviderProtocol MakeProtocol() {
  ImageProviderProtocol protocol{};
  for (auto& slot : protocol.reserved) slot = &Unused;
  protocol.open_package = &OpenPackageCall;
  protocol.get_image = &GetImage;
  protocol.close_package = &ClosePackage;
  protocol.get_frame = &GetFrame;
  return protocol;
}

ImageProviderProtocol provider = MakeProtocol();
std::vector<OpenPackage> packages;

OpenPackage* FindOpen(const efi::Guid& guid) {
  for (OpenPackage& package : packages) {
    if (package.guid == guid) return &package;
  }
  return nullptr;
}

// Reads the package's raw section from the first volume that has its file.
Result<OpenPackage*> Open(const efi::Guid& guid) {
  if (OpenPackage* open = FindOpen(guid)) return open;
  for (efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
    if (volume == nullptr) continue;
    void* section = nullptr;
    uint64_t size = 0;
    uint32_t authentication = 0;
    if (IsError(volume->read_section(volume, &guid, efi::section::kRaw, 0, &section, &size, &authentication))) {
      continue;
    }
    auto index = ImagePackage::Parse(ByteView(static_cast<const uint8_t*>(section), size));
    if (!index) {
      GetBootServices()->free_pool(section);
      return Status::kVolumeCorrupted;
    }
    packages.push_back({guid, section, std::move(*index)});
    return &packages.back();
  }
  return Status::kNotFound;
}

Status Lookup(const efi::Guid* guid, uint16_t id, const void** data, uint64_t* size) {
  if (guid == nullptr || data == nullptr || size == nullptr) return Status::kInvalidParameter;
  auto package = Open(*guid);
  if (!package) return package.status();
  const auto image = (*package)->index.Find(id);
  if (!image) return Status::kNotFound;
  *data = image->data();
  *size = image->size();
  return Status::kSuccess;
}

Status EFIAPI OpenPackageCall(ImageProviderProtocol*, const efi::Guid* package) {
  if (package == nullptr) return Status::kInvalidParameter;
  return Open(*package).status();
}

Status EFIAPI GetImage(ImageProviderProtocol*, const efi::Guid* package, uint16_t id, const void** data,
                       uint64_t* size) {
  return Lookup(package, id, data, size);
}

Status EFIAPI ClosePackage(ImageProviderProtocol*, const efi::Guid* package) {
  if (package == nullptr) return Status::kInvalidParameter;
  for (auto it = packages.begin(); it != packages.end(); ++it) {
    if (it->guid != *package) continue;
    GetBootServices()->free_pool(it->section);
    packages.erase(it);
    return Status::kSuccess;
  }
  return Status::kNotFound;
}

Status EFIAPI GetFrame(ImageProviderProtocol*, const efi::Guid* package, uint16_t id, uint32_t frame_count,
                       uint32_t frame_index, const void** data, uint64_t* size) {
  if (frame_index >= frame_count || frame_index > id) return Status::kInvalidParameter;
  return Lookup(package, id, data, size);
}

}  // namespace

Status InstallImageProvider() {
  efi::Handle handle = nullptr;
  return InstallProtocol(&handle, &provider);
}

}  // namespace kova::board
