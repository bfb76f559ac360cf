#include "board/volume_files.h"

#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/protocol.h"

namespace kova::board {

std::optional<RawSection> ReadRawSection(const efi::Guid& file) {
  for (efi::Handle handle : LocateHandles<efi::FirmwareVolume2Protocol>()) {
    auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
    if (volume == nullptr) continue;
    RawSection section;
    uint32_t authentication = 0;
    if (IsError(volume->read_section(volume, &file, efi::section::kRaw, 0,
                                     reinterpret_cast<void**>(section.data.Receive()), &section.size,
                                     &authentication))) {
      continue;
    }
    return section;
  }
  return std::nullopt;
}

}  // namespace kova::board
