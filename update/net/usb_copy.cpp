#include "update/net/usb_copy.h"

#include <string>

#include "platform/device_path.h"
#include "platform/efi/file.h"
#include "platform/protocol.h"
#include "update/net/net_trace.h"

namespace kova::update {
namespace {

// A drive on a root-bridge USB controller: ACPI, then PCI, then USB. Drives behind a further bridge or hub chain
// that does not start so are left alone.
bool IsUsbDrive(efi::Handle handle) {
  auto* raw = HandleProtocol<efi::DevicePathProtocol>(handle);
  if (!raw) return false;
  const auto path = DevicePath::FromFirmware(raw);
  if (!path) return false;
  const std::pair<uint8_t, uint8_t> expected[] = {
      {efi::device_path::kTypeAcpi, efi::device_path::kAcpiAcpi},
      {efi::device_path::kTypeHardware, efi::device_path::kHardwarePci},
      {efi::device_path::kTypeMessaging, efi::device_path::kMessagingUsb},
  };
  size_t index = 0;
  for (const DevicePathNode node : *path) {
    if (index == 3) break;
    if (!node.Is(expected[index].first, expected[index].second)) return false;
    ++index;
  }
  return index == 3;
}

Status WriteTo(efi::FileProtocol* root, ByteView data, const std::u16string& name) {
  efi::FileProtocol* file = nullptr;
  constexpr uint64_t kReadWrite = efi::kFileModeRead | efi::kFileModeWrite;
  // An older, longer file of the same name would keep its tail: it goes first.
  if (IsOk(root->open(root, &file, name.c_str(), kReadWrite, 0)) && file) {
    file->delete_file(file);
    file = nullptr;
  }
  KOVA_TRY(root->open(root, &file, name.c_str(), kReadWrite | efi::kFileModeCreate, 0));
  if (!file) return Status::kNotFound;
  uint64_t size = data.size();
  Status status = file->write(file, &size, data.data());
  if (IsOk(status) && size != data.size()) status = Status::kVolumeFull;
  const Status closed = file->close(file);
  return IsError(status) ? status : closed;
}

}  // namespace

Status CopyFileToUsb(ByteView data, std::u16string_view name) {
  const std::u16string file_name(name);
  const auto handles = LocateHandles<efi::SimpleFileSystemProtocol>();
  if (handles.empty()) return Status::kNotFound;
  Status last = Status::kNotFound;
  for (efi::Handle handle : handles) {
    auto* file_system = HandleProtocol<efi::SimpleFileSystemProtocol>(handle);
    if (!file_system || !IsUsbDrive(handle)) continue;
    efi::FileProtocol* root = nullptr;
    if (IsError(file_system->open_volume(file_system, &root)) || !root) continue;
    last = WriteTo(root, data, file_name);
    root->close(root);
    NetTraceStatus(last, "CopyFileToUSB");
  }
  return last;
}

}  // namespace kova::update
