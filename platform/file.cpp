#include "platform/file.h"

#include "common/byte_reader.h"
#include "platform/protocol.h"

namespace kova {
namespace {

// Information records hold a name of at most a few hundred characters; more than this is a broken driver.
constexpr size_t kMaxInfoSize = 0x10000;

std::u16string ZeroEnded(ByteReader& reader) {
  std::u16string text;
  while (const auto c = reader.Read<char16_t>()) {
    if (*c == u'\0') break;
    text.push_back(*c);
  }
  return text;
}

}  // namespace

std::optional<FileInformation> ParseFileInfo(ByteView record) {
  ByteReader reader(record);
  const auto info = reader.Read<efi::FileInfo>();
  if (!info || info->size < sizeof(efi::FileInfo) || info->size > record.size()) return std::nullopt;
  auto name_reader = ByteReader(record.first(info->size)).From(sizeof(efi::FileInfo));
  FileInformation result;
  result.name = ZeroEnded(*name_reader);
  result.file_size = info->file_size;
  result.physical_size = info->physical_size;
  result.attributes = info->attribute;
  result.create_time = info->create_time;
  result.last_access_time = info->last_access_time;
  result.modification_time = info->modification_time;
  return result;
}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    file_ = std::exchange(other.file_, nullptr);
  }
  return *this;
}

Result<File> File::Open(std::u16string_view path, uint64_t mode, uint64_t attributes) const {
  if (!file_) return Status::kInvalidParameter;
  const std::u16string terminated(path);
  efi::FileProtocol* opened = nullptr;
  KOVA_TRY(file_->open(file_, &opened, terminated.c_str(), mode, attributes));
  if (!opened) return Status::kDeviceError;
  return File(opened);
}

Result<File> File::Create(std::u16string_view path) const {
  return Open(path, efi::kFileModeRead | efi::kFileModeWrite | efi::kFileModeCreate);
}

Result<size_t> File::Read(MutableByteView buffer) const {
  if (!file_) return Status::kInvalidParameter;
  uint64_t size = buffer.size();
  KOVA_TRY(file_->read(file_, &size, buffer.data()));
  if (size > buffer.size()) return Status::kDeviceError;
  return static_cast<size_t>(size);
}

Result<PoolBuffer> File::ReadAll(uint64_t max_size) const {
  const auto info = Info();
  if (!info) return info.status();
  if (info->IsDirectory()) return Status::kInvalidParameter;
  if (info->file_size > max_size) return Status::kBadBufferSize;
  if (info->file_size > SIZE_MAX) return Status::kOutOfResources;
  auto buffer = PoolBuffer::Allocate(static_cast<size_t>(info->file_size));
  if (!buffer) return Status::kOutOfResources;
  KOVA_TRY(SetPosition(0));
  size_t filled = 0;
  while (filled < buffer->size()) {
    const auto count = Read(buffer->bytes().subspan(filled));
    if (!count) return count.status();
    if (*count == 0) break;  // the file shrank since its size was read
    filled += *count;
  }
  buffer->Shrink(filled);
  return std::move(*buffer);
}

Status File::Write(ByteView data) const {
  if (!file_) return Status::kInvalidParameter;
  while (!data.empty()) {
    uint64_t size = data.size();
    KOVA_TRY(file_->write(file_, &size, data.data()));
    // A driver that takes nothing and reports no error would keep this loop going.
    if (size == 0 || size > data.size()) return Status::kDeviceError;
    data = data.subspan(static_cast<size_t>(size));
  }
  return Status::kSuccess;
}

Status File::SetPosition(uint64_t position) const {
  if (!file_) return Status::kInvalidParameter;
  return file_->set_position(file_, position);
}

Result<uint64_t> File::Position() const {
  if (!file_) return Status::kInvalidParameter;
  uint64_t position = 0;
  KOVA_TRY(file_->get_position(file_, &position));
  return position;
}

Status File::Flush() const {
  if (!file_) return Status::kInvalidParameter;
  return file_->flush(file_);
}

Result<Bytes> File::GetInfoRecord(const efi::Guid& type) const {
  if (!file_) return Status::kInvalidParameter;
  uint64_t size = 0;
  Status status = file_->get_info(file_, &type, &size, nullptr);
  if (status != Status::kBufferTooSmall) return IsError(status) ? status : Status::kDeviceError;
  if (size > kMaxInfoSize) return Status::kBadBufferSize;
  Bytes record(static_cast<size_t>(size));
  status = file_->get_info(file_, &type, &size, record.data());
  if (IsError(status)) return status;
  if (size > record.size()) return Status::kDeviceError;
  record.resize(static_cast<size_t>(size));
  return record;
}

Status File::Truncate(uint64_t size) const {
  auto record = GetInfoRecord(efi::FileInfo::kGuid);
  if (!record) return record.status();
  auto info = ByteReader(*record).Read<efi::FileInfo>();
  if (!info) return Status::kDeviceError;
  info->file_size = size;
  StoreUnaligned(record->data(), *info);
  return file_->set_info(file_, &efi::FileInfo::kGuid, record->size(), record->data());
}

Status File::Rename(std::u16string_view name) const {
  if (name.empty() || name.find(u'\\') != std::u16string_view::npos) return Status::kInvalidParameter;
  auto record = GetInfoRecord(efi::FileInfo::kGuid);
  if (!record) return record.status();
  auto info = ByteReader(*record).Read<efi::FileInfo>();
  if (!info) return Status::kDeviceError;
  Bytes renamed(efi::kFileInfoNameOffset + (name.size() + 1) * 2, 0);
  info->size = renamed.size();
  StoreUnaligned(renamed.data(), *info);
  for (size_t i = 0; i < name.size(); ++i) {
    renamed[efi::kFileInfoNameOffset + 2 * i] = static_cast<uint8_t>(name[i]);
    renamed[efi::kFileInfoNameOffset + 2 * i + 1] = static_cast<uint8_t>(name[i] >> 8);
  }
  return file_->set_info(file_, &efi::FileInfo::kGuid, renamed.size(), renamed.data());
}

Result<FileInformation> File::Info() const {
  const auto record = GetInfoRecord(efi::FileInfo::kGuid);
  if (!record) return record.status();
  auto info = ParseFileInfo(*record);
  if (!info) return Status::kDeviceError;
  return std::move(*info);
}

Result<std::vector<FileInformation>> File::ReadDirectory() const {
  KOVA_TRY(SetPosition(0));
  std::vector<FileInformation> entries;
  Bytes buffer(sizeof(efi::FileInfo) + 256 * sizeof(char16_t));
  for (;;) {
    uint64_t size = buffer.size();
    Status status = file_->read(file_, &size, buffer.data());
    if (status == Status::kBufferTooSmall) {
      if (size <= buffer.size() || size > kMaxInfoSize) return Status::kDeviceError;
      buffer.resize(static_cast<size_t>(size));
      status = file_->read(file_, &size, buffer.data());
    }
    if (IsError(status)) return status;
    if (size == 0) return entries;
    if (size > buffer.size()) return Status::kDeviceError;
    auto entry = ParseFileInfo(ByteView(buffer).first(static_cast<size_t>(size)));
    if (!entry) return Status::kVolumeCorrupted;
    if (entry->name != u"." && entry->name != u"..") entries.push_back(std::move(*entry));
  }
}

Result<VolumeInformation> File::VolumeInfo() const {
  const auto record = GetInfoRecord(efi::FileSystemInfo::kGuid);
  if (!record) return record.status();
  ByteReader reader(*record);
  const auto info = reader.Read<efi::FileSystemInfo>();
  if (!info) return Status::kDeviceError;
  auto label = ByteReader(*record).From(efi::kFileSystemInfoLabelOffset);
  if (!label) return Status::kDeviceError;
  VolumeInformation result;
  result.label = ZeroEnded(*label);
  result.volume_size = info->volume_size;
  result.free_space = info->free_space;
  result.block_size = info->block_size;
  result.read_only = info->read_only;
  return result;
}

Status File::Delete() {
  if (!file_) return Status::kInvalidParameter;
  efi::FileProtocol* file = std::exchange(file_, nullptr);
  // The firmware closes the handle in any case and reports a file that stays only as a warning.
  const Status status = file->delete_file(file);
  return status == Status::kWarnDeleteFailure ? Status::kAccessDenied : status;
}

Status File::Close() {
  if (!file_) return Status::kSuccess;
  efi::FileProtocol* file = std::exchange(file_, nullptr);
  return file->close(file);
}

Result<File> Volume::OpenRoot() const {
  if (!file_system) return Status::kInvalidParameter;
  efi::FileProtocol* root = nullptr;
  KOVA_TRY(file_system->open_volume(file_system, &root));
  if (!root) return Status::kDeviceError;
  return File(root);
}

std::vector<Volume> ListVolumes() {
  std::vector<Volume> volumes;
  for (const efi::Handle handle : LocateHandles<efi::SimpleFileSystemProtocol>()) {
    auto* file_system = HandleProtocol<efi::SimpleFileSystemProtocol>(handle);
    if (!file_system) continue;
    Volume volume{handle, file_system, DevicePath()};
    if (auto path = DevicePathOfHandle(handle)) {
      volume.device_path = std::move(*path);
    }
    volumes.push_back(std::move(volume));
  }
  return volumes;
}

}  // namespace kova
