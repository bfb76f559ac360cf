#include "engine/support/support.h"

#include "platform/protocol.h"

namespace kova::engine {

void EFIAPI SetFlagNotify(efi::Event, void* context) {
  if (context) *static_cast<volatile bool*>(context) = true;
}

std::optional<DevicePath> FileDevicePath(efi::Handle device, std::u16string_view file_name) {
  auto file = DevicePath::FilePath(file_name);
  if (!file || !device) return file;
  const auto* device_path = HandleProtocol<efi::DevicePathProtocol>(device);
  if (!device_path) return file;
  const auto prefix = DevicePath::FromFirmware(device_path);
  if (!prefix) return file;
  return prefix->Append(*file);
}

}  // namespace kova::engine
