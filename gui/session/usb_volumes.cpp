#include "gui/session/usb_volumes.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/wide_format.h"
#include "platform/efi/device_path.h"
#include "platform/efi/file.h"
#include "platform/protocol.h"

namespace kova::gui {
namespace {

namespace dp = efi::device_path;

constexpr uint64_t kMiB = uint64_t{1} << 20;
// A directory entry is a FileInfo record and its name; longer names make the firmware ask for more.
constexpr size_t kEntryBufferSize = 288;
constexpr size_t kMostEntrySize = size_t{64} * 1024;

struct DriveState {
  UsbVolumeList scan;
  std::vector<UsbDrive> drives;
};
DriveState& Drives() {
  static DriveState state;
  return state;
}

}  // namespace

bool IsUsbVolumePath(const DevicePath& path) {
  bool usb = false;
  for (const DevicePathNode node : path) {
    if (node.type == dp::kTypeEnd) break;
    if (node.type == dp::kTypeMessaging) {
      if (node.sub_type != dp::kMessagingUsb) break;
      usb = true;
      continue;
    }
    // An optical disc is no flash drive, whatever bus it hangs on; a partition leaves the answer as it is.
    if (node.Is(dp::kTypeMedia, dp::kMediaCdRom)) return false;
    if (node.Is(dp::kTypeMedia, dp::kMediaHardDrive)) break;
  }
  return usb;
}

bool ScanUsbFileSystems(UsbVolumeList& list) {
  list = UsbVolumeList{};
  const std::vector<Volume> volumes = ListVolumes();
  if (volumes.empty()) return false;
  for (size_t n = 0; n < volumes.size(); ++n) {
    const Volume& volume = volumes[n];
    UsbVolumeList::Entry entry;
    entry.handle = volume.handle;
    entry.name = Sprintf(u"fs%d:\\", n);
    entry.label = entry.name;
    entry.usb = IsUsbVolumePath(volume.device_path);
    auto root = volume.OpenRoot();
    if (root) {
      if (auto info = root->VolumeInfo()) {
        const uint64_t mib = info->volume_size / kMiB;
        entry.label = Sprintf(u"fs%d:\\ [%ld MB]", n, mib);
        if (entry.usb) {
          list.usb.push_back({n, entry.name, Sprintf(u"fs%d:\\ [%s %ld MB]", list.usb.size(), u"USB", mib)});
        }
      } else if (entry.usb) {
        list.usb.push_back({n, entry.name, entry.name});
      }
    }
    // A stick whose root does not open takes no USB slot: the next one gets it.
    list.volumes.push_back(std::move(entry));
  }
  return true;
}

void TrimCharacter(std::u16string& text, char16_t ch) {
  const size_t first = text.find_first_not_of(ch);
  if (first == std::u16string::npos) {
    text.clear();
    return;
  }
  const size_t last = text.find_last_not_of(ch);
  text = text.substr(first, last - first + 1);
}

uint64_t ParseVolumeIndex(std::u16string_view path) {
  std::u16string head(path.substr(0, std::min(path.find(u':'), path.size())));
  // "fs" in either order and any number: strip both letters until neither is left at an end.
  for (size_t before = head.size() + 1; before != head.size();) {
    before = head.size();
    TrimCharacter(head, u'f');
    TrimCharacter(head, u's');
  }
  size_t at = head.find_first_not_of(u' ');
  if (at == std::u16string::npos) return 0;
  uint64_t value = 0;
  for (; at < head.size() && head[at] >= u'0' && head[at] <= u'9'; ++at) {
    const uint64_t digit = head[at] - u'0';
    if (value > (UINT64_MAX - digit) / 10) return UINT64_MAX;
    value = value * 10 + digit;
  }
  return value;
}

std::optional<File> OpenFileOnVolume(const UsbVolumeList& list, std::u16string_view path, uint64_t mode) {
  const uint64_t index = ParseVolumeIndex(path);
  const size_t slash = path.find(u'\\');
  if (index >= list.volumes.size() || slash == std::u16string_view::npos) return std::nullopt;
  Volume volume;
  volume.handle = list.volumes[index].handle;
  volume.file_system = HandleProtocol<efi::SimpleFileSystemProtocol>(volume.handle);
  auto root = volume.OpenRoot();
  if (!root) return std::nullopt;
  auto file = root->Open(path.substr(slash), mode, 0);
  if (!file) return std::nullopt;
  if (mode == efi::kFileModeRead && IsError(file->SetPosition(0))) return std::nullopt;
  return std::move(*file);
}

Result<Bytes> ReadWholeFile(const File& file) {
  auto buffer = file.ReadAll();
  if (!buffer) return buffer.status();
  const ByteView bytes = buffer->bytes();
  return Bytes(bytes.begin(), bytes.end());
}

Status WriteFileData(const File& file, ByteView data) {
  if (!file) return Status::kInvalidParameter;
  KOVA_TRY(file.SetPosition(0));
  KOVA_TRY(file.Write(data));
  return file.Truncate(data.size());
}

Status WriteNewFile(const UsbVolumeList& list, std::u16string_view path, ByteView data) {
  constexpr uint64_t kCreateMode = efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate;
  const size_t slash = path.rfind(u'\\');
  if (slash == std::u16string_view::npos || slash + 1 == path.size()) return Status::kInvalidParameter;
  // The data goes to a spare file beside the old one first: the name with "~" for its extension's dot.
  std::u16string spare(path);
  if (const size_t dot = spare.rfind(u'.'); dot != std::u16string::npos && dot > slash) {
    spare[dot] = u'~';
  } else {
    spare.push_back(u'~');
  }
  std::optional<File> file = OpenFileOnVolume(list, spare, kCreateMode);
  if (!file) return Status::kNotFound;
  Status status = WriteFileData(*file, data);
  if (IsOk(status)) status = file->Flush();
  if (IsError(status)) {
    (void)file->Delete();
    return status;
  }
  // Only now does the old file go; where it cannot, the spare cannot take its name and the old file stays.
  if (auto old = OpenFileOnVolume(list, path, efi::kFileModeRead | efi::kFileModeWrite)) (void)old->Delete();
  status = file->Rename(path.substr(slash + 1));
  if (IsError(status)) {
    (void)file->Delete();
    return status;
  }
  return file->Close();
}

std::optional<std::vector<DirectoryEntry>> ListDirectory(const UsbVolumeList& list, std::u16string_view path,
                                                         std::u16string_view pattern1, std::u16string_view pattern2) {
  if (list.volumes.empty()) return std::nullopt;
  auto directory = OpenFileOnVolume(list, path, efi::kFileModeRead);
  if (!directory) return std::nullopt;
  efi::FileProtocol* raw = directory->get();
  std::vector<DirectoryEntry> entries;
  Bytes buffer(kEntryBufferSize);
  for (;;) {
    uint64_t size = buffer.size();
    Status status = raw->read(raw, &size, buffer.data());
    if (status == Status::kBufferTooSmall && size > buffer.size() && size <= kMostEntrySize) {
      buffer.resize(static_cast<size_t>(size));
      status = raw->read(raw, &size, buffer.data());
    }
    if (IsError(status) || size == 0 || size > buffer.size()) break;
    auto info = ParseFileInfo(ByteView(buffer).first(static_cast<size_t>(size)));
    if (!info || info->name == u".") continue;
    const bool folder = info->IsDirectory();
    const auto holds = [&](std::u16string_view pattern) { return info->name.find(pattern) != std::u16string::npos; };
    if (!folder && !holds(pattern1) && !holds(pattern2)) continue;
    entries.push_back({info->name, folder, folder ? 0 : info->file_size, info->modification_time});
  }
  return entries;
}

Status EnumerateUsbVolumes() {
  DriveState& state = Drives();
  state.drives.clear();
  ScanUsbFileSystems(state.scan);
  for (const UsbVolumeList::UsbEntry& usb : state.scan.usb) state.drives.push_back({usb.name, usb.label});
  return state.drives.empty() ? Status::kUnsupported : Status::kSuccess;
}

void FreeUsbVolumeList() { Drives() = DriveState{}; }

std::span<const UsbDrive> UsbVolumes() { return Drives().drives; }

const UsbVolumeList& UsbVolumeScan() { return Drives().scan; }

}  // namespace kova::gui
