#include "toolkit/files/file_stream.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "platform/efi/block_io.h"
#include "platform/efi/device_path.h"
#include "platform/efi/ffs.h"
#include "platform/efi/firmware_volume.h"
#include "platform/efi/load_file.h"
#include "platform/efi/loaded_image.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "toolkit/core/ref.h"

namespace kova::toolkit {
namespace {

constinit Singleton<std::map<std::string, ByteView, std::less<>>> BuiltInFiles;
// Whole-file reads for images and fonts stay below this; anything larger is refused rather than allocated.
constexpr uint64_t kMaxWholeFile = 32u << 20;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number in the device part, from its first digit; none without a digit or on overflow.
std::optional<uint64_t> DeviceNumber(std::string_view device) {
  const auto first = std::find_if(device.begin(), device.end(), IsDigit);
  if (first == device.end()) return std::nullopt;
  uint64_t n = 0;
  for (auto it = first; it != device.end() && IsDigit(*it); ++it) {
    if (n > (UINT64_MAX - 9) / 10) return std::nullopt;
    n = n * 10 + static_cast<uint64_t>(*it - '0');
  }
  return n;
}

// A hexadecimal number (an optional 0x in front); none when empty, malformed or too large.
std::optional<uint64_t> ParseHex(std::string_view text) {
  if (StartsWithNoCase(text, "0x")) text.remove_prefix(2);
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    const char l = Lower(c);
    const int digit = IsDigit(l) ? l - '0' : (l >= 'a' && l <= 'f') ? l - 'a' + 10 : -1;
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

// "start[:length]" in hexadecimal; a missing or zero length means everything up to `limit` from the start.
std::optional<std::pair<uint64_t, uint64_t>> ParseRange(std::string_view text, uint64_t limit) {
  const size_t colon = text.find(':');
  const std::optional<uint64_t> start = ParseHex(text.substr(0, colon));
  if (!start || *start > limit) return std::nullopt;
  uint64_t length = 0;
  if (colon != std::string_view::npos && colon + 1 < text.size()) {
    const std::optional<uint64_t> parsed = ParseHex(text.substr(colon + 1));
    if (!parsed) return std::nullopt;
    length = *parsed;
  }
  if (length == 0 || length > limit - *start) length = limit - *start;
  return std::pair{*start, length};
}

// A volume label matches a device part that begins it; "_" in the name stands for a space.
bool LabelMatches(std::string_view device, std::u16string_view label) {
  if (device.size() > label.size()) return false;
  for (size_t i = 0; i < device.size(); ++i) {
    const char16_t want = device[i] == '_' ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(device[i]));
    if (label[i] != want) return false;
  }
  return true;
}

std::string GuidText(const efi::Guid& g) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  const auto put = [&](uint64_t value, int digits) {
    for (int i = digits - 1; i >= 0; --i) out.push_back(kHex[(value >> (4 * i)) & 0xF]);
  };
  put(g.data1, 8);
  put(g.data2, 4);
  put(g.data3, 4);
  for (const uint8_t b : g.data4) put(b, 2);
  return out;  // without the dashes, which the comparison skips on both sides
}

// A leading part of the GUID's text, without regard to case or dashes.
bool GuidNameMatches(const efi::Guid& guid, std::string_view name) {
  const std::string text = GuidText(guid);
  size_t t = 0;
  for (const char c : name) {
    if (c == '-') continue;
    if (t == text.size() || Lower(c) != text[t]) return false;
    ++t;
  }
  return t > 0;
}

bool UiNameMatches(const efi::FirmwareVolume2Protocol* volume, const efi::Guid& file, std::string_view name) {
  void* buffer = nullptr;
  uint64_t size = 0;
  uint32_t authentication = 0;
  if (IsError(volume->read_section(volume, &file, efi::section::kUserInterface, 0, &buffer, &size, &authentication)) ||
      buffer == nullptr) {
    return false;
  }
  const auto* text = static_cast<const char16_t*>(buffer);
  const size_t length = static_cast<size_t>(size / 2);
  bool equal = true;
  size_t i = 0;
  for (; i < length && text[i] != 0; ++i) {
    if (i >= name.size() || Lower(static_cast<char>(text[i] & 0xFF)) != Lower(name[i])) {
      equal = false;
      break;
    }
  }
  equal = equal && i == name.size();
  GetBootServices()->free_pool(buffer);
  return equal;
}

std::u16string Widen(std::string_view text) {
  std::u16string out;
  for (const char c : text) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string FsName(size_t index, std::string_view path) {
  return "fs" + std::to_string(index) + ":\\" + std::string(path);
}

}  // namespace

void RegisterBuiltInFile(std::string name, ByteView data) { BuiltInFiles.Get()[std::move(name)] = data; }

// Handle level ------------------------------------------------------------------------------------------------------

CFileHandle::~CFileHandle() = default;

std::unique_ptr<CFileHandle> CFileHandle::Open(std::string_view name, uint64_t mode, uint8_t default_section_type) {
  if (name.empty() || name.size() > kMaxNameLength || GetBootServices() == nullptr) return nullptr;
  std::unique_ptr<CFileHandle> handle(new CFileHandle());
  const size_t colon = name.find(':');
  const std::string_view device = name.substr(0, colon);
  const std::string_view path = colon == std::string_view::npos ? std::string_view{} : name.substr(colon + 1);

  // Volume labels come before device names.
  const std::vector<Volume> volumes = ListVolumes();
  for (const Volume& volume : volumes) {
    Result<File> root = volume.OpenRoot();
    if (!root) continue;
    const Result<VolumeInformation> info = root->VolumeInfo();
    if (!info || !LabelMatches(device, info->label)) continue;
    return handle->OpenOnFs(volume, path, mode) ? std::move(handle) : nullptr;
  }
  if (colon == std::string_view::npos) return nullptr;

  const std::optional<uint64_t> number = DeviceNumber(device);
  if (StartsWithNoCase(device, "fs")) {
    if (!number || *number >= volumes.size()) return nullptr;
    return handle->OpenOnFs(volumes[*number], path, mode) ? std::move(handle) : nullptr;
  }
  if (StartsWithNoCase(device, "fv")) {
    const std::vector<efi::Handle> fvs = LocateHandles<efi::FirmwareVolume2Protocol>();
    if (!number || *number >= fvs.size()) return nullptr;
    std::string_view file = path;
    if (!file.empty() && (file.front() == '/' || file.front() == '\\')) file.remove_prefix(1);
    uint8_t section = default_section_type;
    if (const size_t type = file.find(':'); type != std::string_view::npos) {
      const std::optional<uint64_t> parsed = ParseHex(file.substr(type + 1));
      if (!parsed || *parsed > 0xFF) return nullptr;
      section = static_cast<uint8_t>(*parsed);
      file = file.substr(0, type);
    }
    return handle->OpenOnFv(fvs[*number], file, section) ? std::move(handle) : nullptr;
  }
  if (device.size() >= 1 && Lower(device[0]) == 'a') {
    const auto range = ParseRange(path, UINT64_MAX);
    if (!range) return nullptr;
    handle->kind_ = Kind::kMemory;
    handle->range_start_ = range->first;
    handle->size_ = range->second;
    return handle;
  }
  if (device.size() >= 1 && Lower(device[0]) == 'b') {
    const std::vector<efi::Handle> blocks = LocateHandles<efi::BlockIoProtocol>();
    if (!number || *number >= blocks.size()) return nullptr;
    auto* block = HandleProtocol<efi::BlockIoProtocol>(blocks[*number]);
    if (block == nullptr || block->media == nullptr ||
        HandleProtocol<efi::DiskIoProtocol>(blocks[*number]) == nullptr) {
      return nullptr;
    }
    const uint64_t device_size = static_cast<uint64_t>(block->media->block_size) * (block->media->last_block + 1);
    const auto range = ParseRange(path.empty() ? "0" : path, device_size);
    if (!range) return nullptr;
    handle->kind_ = Kind::kBlockDevice;
    handle->device_ = blocks[*number];
    handle->media_id_ = block->media->media_id;
    handle->range_start_ = range->first;
    handle->size_ = range->second;
    return handle;
  }
  if (device.size() >= 1 && Lower(device[0]) == 'l') {
    const std::vector<efi::Handle> loaders = LocateHandles<efi::LoadFileProtocol>();
    if (!number || *number >= loaders.size()) return nullptr;
    if (HandleProtocol<efi::LoadFileProtocol>(loaders[*number]) == nullptr ||
        HandleProtocol<efi::DevicePathProtocol>(loaders[*number]) == nullptr) {
      return nullptr;
    }
    handle->kind_ = Kind::kLoadFile;
    handle->device_ = loaders[*number];
    handle->size_ = handle->GetSize();
    return handle;
  }
  return nullptr;
}

bool CFileHandle::OpenOnFs(const Volume& volume, std::string_view path, uint64_t mode) {
  kind_ = Kind::kFileSystem;
  device_ = volume.handle;
  Result<File> root = volume.OpenRoot();
  if (!root) return false;
  const std::u16string wide = path.empty() ? std::u16string(u"\\") : Widen(path);
  Result<File> file = root->Open(wide, mode);
  if (!file) return false;
  const Result<FileInformation> info = file->Info();
  if (!info || info->IsDirectory()) return false;
  size_ = info->file_size;
  file_ = std::move(*file);
  return true;
}

bool CFileHandle::OpenOnFv(efi::Handle handle, std::string_view name, uint8_t section_type) {
  kind_ = Kind::kFirmwareVolume;
  device_ = handle;
  auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(handle);
  if (volume == nullptr) return false;
  if (name.empty()) {
    // The whole volume: its size is the sum of its block runs, its bytes lie where the block service maps them.
    auto* blocks = HandleProtocol<efi::FirmwareVolumeBlockProtocol>(handle);
    efi::PhysicalAddress base = 0;
    if (blocks == nullptr || IsError(blocks->get_physical_address(blocks, &base)) || base == 0) return false;
    uint64_t total = 0;
    for (efi::Lba lba = 0;;) {
      uint64_t block_size = 0, count = 0;
      if (IsError(blocks->get_block_size(blocks, lba, &block_size, &count)) || count == 0) break;
      if (block_size != 0 && count > (UINT64_MAX - total) / block_size) return false;
      if (lba > UINT64_MAX - count || base > UINT64_MAX - total - block_size * count) return false;
      total += block_size * count;
      lba += count;
    }
    if (total == 0) return false;
    whole_volume_ = true;
    volume_base_ = base;
    size_ = total;
    return true;
  }
  std::vector<uint8_t> key(volume->key_size, 0);
  for (;;) {
    uint8_t type = efi::fv_file::kAll;
    efi::Guid guid{};
    uint32_t attributes = 0;
    uint64_t size = 0;
    if (IsError(volume->get_next_file(volume, key.data(), &type, &guid, &attributes, &size))) return false;
    if (!GuidNameMatches(guid, name) && !UiNameMatches(volume, guid, name)) continue;
    fv_file_ = guid;
    section_type_ = section_type;
    size_ = size;
    if (section_type != 0) {
      void* buffer = nullptr;
      uint64_t section_size = 0;
      uint32_t authentication = 0;
      if (IsError(volume->read_section(volume, &guid, section_type, 0, &buffer, &section_size, &authentication))) {
        return false;
      }
      if (buffer != nullptr) GetBootServices()->free_pool(buffer);
      size_ = section_size;
    }
    return true;
  }
}

Status CFileHandle::Read(void* buffer, size_t& count) {
  if (position_ > size_ || count > size_ - position_) return Status::kEndOfFile;
  switch (kind_) {
    case Kind::kLoadFile: {
      auto* loader = HandleProtocol<efi::LoadFileProtocol>(device_);
      auto* path = HandleProtocol<efi::DevicePathProtocol>(device_);
      if (loader == nullptr || path == nullptr) return Status::kNotFound;
      uint64_t size = count;
      const Status status = loader->load_file(loader, path, false, &size, buffer);
      count = static_cast<size_t>(std::min<uint64_t>(size, count));
      return status;
    }
    case Kind::kMemory:
      std::memcpy(buffer, reinterpret_cast<const void*>(range_start_ + position_), count);
      position_ += count;
      return Status::kSuccess;
    case Kind::kFirmwareVolume: {
      if (whole_volume_) {
        std::memcpy(buffer, reinterpret_cast<const void*>(volume_base_ + position_), count);
        position_ += count;
        return Status::kSuccess;
      }
      if (!fv_data_) {
        auto* volume = HandleProtocol<efi::FirmwareVolume2Protocol>(device_);
        if (volume == nullptr) return Status::kNotFound;
        void* data = nullptr;
        uint64_t size = 0;
        uint32_t authentication = 0;
        uint8_t type = 0;
        uint32_t attributes = 0;
        const Status status =
            section_type_ != 0
                ? volume->read_section(volume, &fv_file_, section_type_, 0, &data, &size, &authentication)
                : volume->read_file(volume, &fv_file_, &data, &size, &type, &attributes, &authentication);
        if (IsError(status)) return status;
        fv_data_ = Bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
        if (data != nullptr) GetBootServices()->free_pool(data);
      }
      if (position_ > fv_data_->size() || count > fv_data_->size() - position_) return Status::kEndOfFile;
      std::memcpy(buffer, fv_data_->data() + position_, count);
      position_ += count;
      return Status::kSuccess;
    }
    case Kind::kFileSystem: {
      const Result<size_t> read = file_.Read(MutableByteView(static_cast<uint8_t*>(buffer), count));
      if (!read) return read.status();
      count = *read;
      position_ += count;
      return Status::kSuccess;
    }
    case Kind::kBlockDevice: {
      auto* disk = HandleProtocol<efi::DiskIoProtocol>(device_);
      if (disk == nullptr) return Status::kNotFound;
      const Status status = disk->read_disk(disk, media_id_, range_start_ + position_, count, buffer);
      if (IsOk(status)) position_ += count;
      return status;
    }
  }
  return Status::kInvalidParameter;
}

Status CFileHandle::Seek(uint64_t offset, Whence whence) {
  if (kind_ == Kind::kLoadFile) return Status::kUnsupported;
  uint64_t target = 0;
  switch (whence) {
    case Whence::kStart:
      target = offset;
      break;
    case Whence::kCurrent:
      if (offset > UINT64_MAX - position_) return Status::kNotFound;
      target = position_ + offset;
      break;
    case Whence::kEnd:
      if (offset != 0) return Status::kUnsupported;
      target = size_;
      break;
    default:
      return Status::kNotFound;
  }
  if (target > size_) return Status::kNotFound;
  if (kind_ == Kind::kFileSystem) KOVA_TRY(file_.SetPosition(target));
  position_ = target;
  return Status::kSuccess;
}

uint64_t CFileHandle::GetSize() {
  if (kind_ != Kind::kLoadFile) return size_;
  auto* loader = HandleProtocol<efi::LoadFileProtocol>(device_);
  auto* path = HandleProtocol<efi::DevicePathProtocol>(device_);
  if (loader == nullptr || path == nullptr) return 0;
  uint64_t size = 0;
  return loader->load_file(loader, path, false, &size, nullptr) == Status::kBufferTooSmall ? size : 0;
}

// Stream level ------------------------------------------------------------------------------------------------------

std::unique_ptr<CFileStream> CFileStream::Open(std::string_view name, uint32_t flags) {
  const uint64_t mode = ((flags & 1) != 0 ? efi::kFileModeRead : 0) | ((flags & 2) != 0 ? efi::kFileModeWrite : 0);
  std::unique_ptr<CFileStream> stream(new CFileStream());
  if (StartsWithNoCase(name, "file://")) {
    const std::string_view rest = name.substr(7);
    if (rest.empty() || rest.size() + 6 > CFileHandle::kMaxNameLength) return nullptr;
    std::optional<size_t> own;
    const std::vector<Volume> volumes = ListVolumes();
    if (const efi::Handle image = GetImageHandle()) {
      if (auto* loaded = HandleProtocol<efi::LoadedImageProtocol>(image)) {
        for (size_t i = 0; i < volumes.size(); ++i) {
          if (volumes[i].handle == loaded->device_handle) own = i;
        }
      }
    }
    if (own) stream->handle_ = CFileHandle::Open(FsName(*own, rest), mode, 3);
    // A name that is a file-system name itself is opened as it stands.
    if (!stream->handle_ && StartsWithNoCase(rest, "fs") && rest.size() > 2 && IsDigit(rest[2])) {
      size_t i = 2;
      while (i < rest.size() && IsDigit(rest[i])) ++i;
      if (rest.substr(i).starts_with(":\\") && rest.size() > i + 2) stream->handle_ = CFileHandle::Open(rest, mode, 3);
    }
    for (size_t i = 0; !stream->handle_ && i < volumes.size(); ++i) {
      if (own && i == *own) continue;
      stream->handle_ = CFileHandle::Open(FsName(i, rest), mode, 3);
    }
    if (!stream->handle_) return nullptr;
    stream->size_ = stream->handle_->GetSize();
    return stream;
  }
  const auto& table = BuiltInFiles.Get();
  const auto it = table.find(name);
  if (it == table.end()) return nullptr;
  stream->memory_ = it->second;
  stream->size_ = it->second.size();
  return stream;
}

size_t CFileStream::Read(void* buffer, size_t count) {
  if (handle_) {
    size_t read = count;
    if (IsError(handle_->Read(buffer, read))) return 0;
    position_ += read;
    return read;
  }
  if (position_ > size_ || count > size_ - position_) return 0;
  std::memcpy(buffer, memory_.data() + position_, count);
  position_ += count;
  return count;
}

Status CFileStream::Seek(int64_t offset, Whence whence) {
  if (handle_) {
    if (offset < 0) return Status::kInvalidParameter;
    KOVA_TRY(handle_->Seek(static_cast<uint64_t>(offset), whence));
    position_ = handle_->position();
    return Status::kSuccess;
  }
  if (offset < 0 || static_cast<uint64_t>(offset) > size_) return Status::kInvalidParameter;
  uint64_t target = 0;
  switch (whence) {
    case Whence::kStart:
      target = static_cast<uint64_t>(offset);
      break;
    case Whence::kCurrent:
      target = position_ + static_cast<uint64_t>(offset);
      break;
    case Whence::kEnd:
      target = size_;
      break;
    default:
      return Status::kInvalidParameter;
  }
  if (target > size_) return Status::kInvalidParameter;
  position_ = target;
  return Status::kSuccess;
}

std::optional<Bytes> ReadWholeFile(std::string_view name) {
  std::unique_ptr<CFileStream> stream = CFileStream::Open(name);
  if (!stream || stream->size() == 0 || stream->size() > kMaxWholeFile) return std::nullopt;
  Bytes data(static_cast<size_t>(stream->size()));
  if (stream->Read(data.data(), data.size()) != data.size()) return std::nullopt;
  return data;
}

}  // namespace kova::toolkit
