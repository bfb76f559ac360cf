#include "tests/firmware/images.h"

#include <algorithm>
#include <cstring>

#include "platform/efi/hii_package.h"
#include "tests/firmware/pool.h"
#include "tests/firmware/protocol_database.h"

namespace kova::test {
namespace {

bool Equal(ByteView a, ByteView b) { return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin()); }

}  // namespace

Images::Images(Pool& pool, ProtocolDatabase& protocols) : pool_(pool), protocols_(protocols) {}

Images::~Images() = default;

void Images::Register(ByteView device_path, Description image) {
  by_path_.emplace_back(Bytes(device_path.begin(), device_path.end()), std::move(image));
}

void Images::RegisterContents(ByteView contents, Description image) {
  by_contents_.emplace_back(Bytes(contents.begin(), contents.end()), std::move(image));
}

void Images::FailLoad(ByteView device_path_or_contents, Status status) {
  failures_.emplace_back(Bytes(device_path_or_contents.begin(), device_path_or_contents.end()), status);
}

const Images::Description* Images::Lookup(ByteView path, std::optional<ByteView> contents) const {
  if (contents) {
    for (const auto& [bytes, image] : by_contents_) {
      if (Equal(bytes, *contents)) return &image;
    }
    return nullptr;
  }
  for (const auto& [bytes, image] : by_path_) {
    if (Equal(bytes, path)) return &image;
  }
  return nullptr;
}

efi::Handle Images::Install(std::unique_ptr<Loaded> image, efi::Handle parent) {
  Loaded& loaded = *image;
  loaded.protocol.revision = efi::LoadedImageProtocol::kRevision;
  loaded.protocol.parent_handle = parent;
  loaded.protocol.system_table = system_table_;
  loaded.protocol.image_code_type = loaded.description.code_type;
  loaded.protocol.image_data_type = loaded.description.code_type == efi::MemoryType::kBootServicesCode
                                        ? efi::MemoryType::kBootServicesData
                                        : efi::MemoryType::kLoaderData;
  // The device is the handle with the longest device path that the image's path starts with.
  auto* remaining = reinterpret_cast<efi::DevicePathProtocol*>(loaded.device_path.data());
  efi::Handle device = nullptr;
  if (!loaded.device_path.empty() &&
      IsOk(protocols_.LocateDevicePath(&efi::DevicePathProtocol::kGuid, &remaining, &device))) {
    loaded.protocol.device_handle = device;
    loaded.file_path = device_paths::Bytes(remaining);
  } else {
    loaded.file_path = loaded.device_path;
  }
  loaded.protocol.file_path =
      loaded.file_path.empty() ? nullptr : reinterpret_cast<efi::DevicePathProtocol*>(loaded.file_path.data());
  loaded.protocol.image_base = &loaded;
  loaded.protocol.image_size = sizeof(Loaded);

  efi::Handle handle = nullptr;
  protocols_.InstallProtocolInterface(&handle, &efi::LoadedImageProtocol::kGuid, efi::InterfaceType::kNative,
                                      &loaded.protocol);
  if (!loaded.device_path.empty()) {
    protocols_.InstallProtocolInterface(&handle, &efi::LoadedImageDevicePathProtocol::kGuid,
                                        efi::InterfaceType::kNative, loaded.device_path.data());
  }
  if (!loaded.package_list.empty()) {
    protocols_.InstallProtocolInterface(&handle, &efi::HiiPackageListProtocol::kGuid, efi::InterfaceType::kNative,
                                        loaded.package_list.data());
  }
  loaded_[handle] = std::move(image);
  return handle;
}

void Images::Remove(efi::Handle handle) {
  const auto found = loaded_.find(handle);
  if (found == loaded_.end()) return;
  Loaded& loaded = *found->second;
  protocols_.UninstallProtocolInterface(handle, &efi::HiiPackageListProtocol::kGuid, loaded.package_list.data());
  protocols_.UninstallProtocolInterface(handle, &efi::LoadedImageDevicePathProtocol::kGuid, loaded.device_path.data());
  protocols_.UninstallProtocolInterface(handle, &efi::LoadedImageProtocol::kGuid, &loaded.protocol);
  loaded_.erase(found);
}

efi::Handle Images::AddRunningImage(ByteView device_path, ByteView package_list) {
  auto image = std::make_unique<Loaded>();
  image->device_path.assign(device_path.begin(), device_path.end());
  image->package_list.assign(package_list.begin(), package_list.end());
  image->description.kind = Kind::kDriver;
  image->description.code_type = efi::MemoryType::kBootServicesCode;
  image->started = true;
  image->running = true;
  return Install(std::move(image), nullptr);
}

void Images::AttachPackageList(efi::Handle image, ByteView package_list) {
  const auto found = loaded_.find(image);
  if (found == loaded_.end()) return;
  Loaded& loaded = *found->second;
  if (!loaded.package_list.empty()) {
    protocols_.UninstallProtocolInterface(image, &efi::HiiPackageListProtocol::kGuid, loaded.package_list.data());
  }
  loaded.package_list.assign(package_list.begin(), package_list.end());
  if (!loaded.package_list.empty()) {
    protocols_.InstallProtocolInterface(&image, &efi::HiiPackageListProtocol::kGuid, efi::InterfaceType::kNative,
                                        loaded.package_list.data());
  }
}

efi::LoadedImageProtocol* Images::LoadedImage(efi::Handle image) {
  const auto found = loaded_.find(image);
  return found == loaded_.end() ? nullptr : &found->second->protocol;
}

Status Images::LoadImage(bool boot_policy, efi::Handle parent, const efi::DevicePathProtocol* path, const void* buffer,
                         uint64_t size, efi::Handle* image) {
  if (image == nullptr || !protocols_.IsHandle(parent) ||
      protocols_.Find(parent, efi::LoadedImageProtocol::kGuid) == nullptr) {
    return Status::kInvalidParameter;
  }
  if (path == nullptr && buffer == nullptr) return Status::kNotFound;
  const Bytes device_path = device_paths::Bytes(path);
  std::optional<Bytes> contents;
  if (buffer != nullptr) {
    contents = Bytes(static_cast<const uint8_t*>(buffer), static_cast<const uint8_t*>(buffer) + size);
  }
  for (const auto& [bytes, status] : failures_) {
    if (Equal(bytes, device_path) || (contents && Equal(bytes, *contents))) return status;
  }
  const Description* description = nullptr;
  if (contents) {
    description = Lookup({}, *contents);
    if (description == nullptr) return Status::kLoadError;
  } else {
    description = Lookup(device_path, std::nullopt);
    if (description == nullptr && file_reader_) {
      const auto file = file_reader_(device_path, boot_policy);
      if (!file) return Status::kNotFound;
      for (const auto& [bytes, status] : failures_) {
        if (Equal(bytes, *file)) return status;
      }
      description = Lookup({}, *file);
      if (description == nullptr) return Status::kLoadError;
    }
    if (description == nullptr) return Status::kNotFound;
  }
  auto loaded = std::make_unique<Loaded>();
  loaded->device_path = device_path;
  loaded->description = *description;
  loaded->package_list = description->package_list;
  *image = Install(std::move(loaded), parent);
  return Status::kSuccess;
}

Status Images::StartImage(efi::Handle handle, uint64_t* exit_data_size, efi::Char16** exit_data) {
  const auto found = loaded_.find(handle);
  if (found == loaded_.end() || found->second->started) return Status::kInvalidParameter;
  Loaded* loaded = found->second.get();
  loaded->started = true;
  loaded->running = true;
  const Bytes options(static_cast<const uint8_t*>(loaded->protocol.load_options),
                      static_cast<const uint8_t*>(loaded->protocol.load_options) + loaded->protocol.load_options_size);

  std::jmp_buf target;
  loaded->exit_target = &target;
  Status status = Status::kSuccess;
  // Exit comes back here; the image's frames between are abandoned, as they are on the firmware.
  if (setjmp(target) == 0) {
    status = loaded->description.entry ? loaded->description.entry(handle, system_table_) : Status::kSuccess;
  } else {
    loaded = loaded_.at(handle).get();
    status = loaded->exit_status;
    if (exit_data_size != nullptr) *exit_data_size = loaded->exit_data_size;
    if (exit_data != nullptr) {
      *exit_data = loaded->exit_data;
    } else if (loaded->exit_data != nullptr) {
      pool_.FreePool(loaded->exit_data);
    }
  }
  loaded->exit_target = nullptr;
  loaded->running = false;
  starts_.push_back({handle, loaded->device_path, options, status});
  // An application is gone when it returns, and so is a driver that failed to start.
  if (loaded->description.kind == Kind::kApplication || IsError(status)) Remove(handle);
  return status;
}

Status Images::Exit(efi::Handle handle, Status status, uint64_t exit_data_size, efi::Char16* exit_data) {
  const auto found = loaded_.find(handle);
  if (found == loaded_.end()) return Status::kInvalidParameter;
  Loaded& loaded = *found->second;
  if (!loaded.started) {
    Remove(handle);
    return Status::kSuccess;
  }
  if (!loaded.running || loaded.exit_target == nullptr) return Status::kInvalidParameter;
  loaded.exit_status = status;
  loaded.exit_data_size = exit_data_size;
  loaded.exit_data = exit_data;
  std::longjmp(*loaded.exit_target, 1);
}

Status Images::UnloadImage(efi::Handle handle) {
  const auto found = loaded_.find(handle);
  if (found == loaded_.end()) return Status::kInvalidParameter;
  Loaded& loaded = *found->second;
  if (loaded.started) {
    if (loaded.protocol.unload == nullptr) return Status::kUnsupported;
    KOVA_TRY(loaded.protocol.unload(handle));
  }
  Remove(handle);
  return Status::kSuccess;
}

}  // namespace kova::test
