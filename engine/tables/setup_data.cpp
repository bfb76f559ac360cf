#include "engine/tables/setup_data.h"

#include "engine/tables/engine_tables.h"
#include "platform/device_path.h"
#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/loaded_image.h"
#include "platform/pool.h"
#include "platform/protocol.h"

namespace kova::engine {
namespace {

struct SetupDataSection {
  PoolPtr<uint8_t> buffer;
  ByteView blob;
};

SetupDataSection Section;

// The name of the firmware file that the image was loaded from: its path's first node names it.
std::optional<efi::Guid> ImageFileName(const efi::LoadedImageProtocol& loaded_image) {
  const auto path = DevicePath::FromFirmware(loaded_image.file_path);
  if (!path || path->IsEmpty()) return std::nullopt;
  const auto node = (*path->begin()).As<efi::FirmwareFileNode>();
  if (!node) return std::nullopt;
  return node->file_name;
}

template <typename T>
Result<T*> GetProtocol(efi::Handle handle) {
  efi::BootServices* boot_services = GetBootServices();
  if (!boot_services) return Status::kNotReady;
  void* interface = nullptr;
  KOVA_TRY(boot_services->handle_protocol(handle, &T::kGuid, &interface));
  return static_cast<T*>(interface);
}

}  // namespace

Status LoadSetupData(efi::Handle image) {
  const auto loaded_image = GetProtocol<efi::LoadedImageProtocol>(image);
  if (!loaded_image) return loaded_image.status();
  const auto volume_protocol = GetProtocol<efi::FirmwareVolume2Protocol>((*loaded_image)->device_handle);
  if (!volume_protocol) return volume_protocol.status();
  const efi::FirmwareVolume2Protocol* volume = *volume_protocol;
  const auto file = ImageFileName(**loaded_image);
  if (!file) return Status::kNotFound;

  for (uint64_t instance = 0;; ++instance) {
    PoolPtr<uint8_t> buffer;
    uint64_t size = 0;
    uint32_t authentication = 0;
    const Status status = volume->read_section(volume, &*file, efi::section::kFreeformSubtypeGuid, instance,
                                               reinterpret_cast<void**>(buffer.Receive()), &size, &authentication);
    if (IsError(status)) return status;
    if (size < sizeof(efi::Guid) || LoadUnaligned<efi::Guid>(buffer.get()) != kSetupDataGuid) continue;
    Section.blob = ByteView(buffer.get() + sizeof(efi::Guid), size - sizeof(efi::Guid));
    Section.buffer = std::move(buffer);
    return Status::kSuccess;
  }
}

ByteView GetSetupDataBlob() { return Section.blob; }

void ReleaseSetupData() { Section = {}; }

Status ParseSetupDataHeader() {
  auto tables = EngineTables::Parse(Section.blob);
  if (!tables) return tables.status();
  SetEngineTables(std::move(*tables));
  return Status::kSuccess;
}

}  // namespace kova::engine
