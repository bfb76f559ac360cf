#include "tests/firmware/protocol_database.h"

#include <algorithm>
#include <cstring>

#include "tests/firmware/events.h"
#include "tests/firmware/pool.h"

namespace kova::test {

namespace device_paths {

std::vector<uint8_t> Bytes(const efi::DevicePathProtocol* path, size_t limit) {
  if (path == nullptr) return {};
  const auto* start = reinterpret_cast<const uint8_t*>(path);
  size_t offset = 0;
  for (;;) {
    if (limit - offset < sizeof(efi::DevicePathProtocol)) return {};
    const auto* node = reinterpret_cast<const efi::DevicePathProtocol*>(start + offset);
    const uint16_t length = node->Length();
    if (length < sizeof(efi::DevicePathProtocol) || length > limit - offset) return {};
    offset += length;
    if (node->type == efi::device_path::kTypeEnd && node->sub_type == efi::device_path::kEndEntire) break;
  }
  return std::vector<uint8_t>(start, start + offset);
}

std::vector<uint8_t> Node(uint8_t type, uint8_t sub_type, const std::vector<uint8_t>& payload) {
  const size_t length = payload.size() + 4;
  std::vector<uint8_t> node = {type, sub_type, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
  node.insert(node.end(), payload.begin(), payload.end());
  return node;
}

std::vector<uint8_t> End() { return Node(efi::device_path::kTypeEnd, efi::device_path::kEndEntire, {}); }

std::vector<uint8_t> Append(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail) {
  std::vector<uint8_t> path = head;
  const size_t n = path.size();
  if (n >= 4 && path[n - 4] == efi::device_path::kTypeEnd && path[n - 3] == efi::device_path::kEndEntire) {
    path.resize(n - 4);
  }
  path.insert(path.end(), tail.begin(), tail.end());
  if (tail.empty()) {
    const auto end = End();
    path.insert(path.end(), end.begin(), end.end());
  }
  return path;
}

std::vector<uint8_t> FilePath(std::u16string_view path) {
  std::vector<uint8_t> payload;
  for (const char16_t c : path) {
    payload.push_back(static_cast<uint8_t>(c));
    payload.push_back(static_cast<uint8_t>(c >> 8));
  }
  payload.push_back(0);
  payload.push_back(0);
  return Node(efi::device_path::kTypeMedia, efi::device_path::kMediaFilePath, payload);
}

std::vector<uint8_t> Vendor(const efi::Guid& guid, uint8_t type) {
  std::vector<uint8_t> payload(sizeof(guid));
  std::memcpy(payload.data(), &guid, sizeof(guid));
  const uint8_t sub_type = type == efi::device_path::kTypeMedia       ? efi::device_path::kMediaVendor
                           : type == efi::device_path::kTypeMessaging ? efi::device_path::kMessagingVendor
                                                                      : efi::device_path::kHardwareVendor;
  return Node(type, sub_type, payload);
}

std::vector<uint8_t> Pci(uint8_t device, uint8_t function) {
  return Node(efi::device_path::kTypeHardware, efi::device_path::kHardwarePci, {function, device});
}

std::vector<uint8_t> FirmwareFile(const efi::Guid& file) {
  std::vector<uint8_t> payload(sizeof(file));
  std::memcpy(payload.data(), &file, sizeof(file));
  return Node(efi::device_path::kTypeMedia, efi::device_path::kMediaFirmwareFile, payload);
}

}  // namespace device_paths

namespace {

constexpr uint32_t kDriverOpens = efi::kOpenProtocolByDriver | efi::kOpenProtocolExclusive;

bool ValidOpenAttributes(uint32_t attributes) {
  switch (attributes) {
    case efi::kOpenProtocolByHandleProtocol:
    case efi::kOpenProtocolGetProtocol:
    case efi::kOpenProtocolTestProtocol:
    case efi::kOpenProtocolByChildController:
    case efi::kOpenProtocolByDriver:
    case efi::kOpenProtocolByDriver | efi::kOpenProtocolExclusive:
    case efi::kOpenProtocolExclusive:
      return true;
    default:
      return false;
  }
}

}  // namespace

ProtocolDatabase::ProtocolDatabase(Pool& pool, Events& events) : pool_(pool), events_(events) {
  events_.OnClose([this](efi::Event event) {
    registrations_.remove_if([event](const Registration& registration) { return registration.event == event; });
  });
}

ProtocolDatabase::HandleRecord* ProtocolDatabase::Record(efi::Handle handle) {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : found->second.get();
}

const ProtocolDatabase::HandleRecord* ProtocolDatabase::Record(efi::Handle handle) const {
  const auto found = handles_.find(handle);
  return found == handles_.end() ? nullptr : found->second.get();
}

void ProtocolDatabase::InstallAll(efi::Handle* handle, Interfaces interfaces) {
  for (const auto& [guid, interface] : interfaces) {
    InstallProtocolInterface(handle, &guid, efi::InterfaceType::kNative, interface);
  }
}

void ProtocolDatabase::UninstallAll(efi::Handle handle, Interfaces interfaces) {
  for (const auto& [guid, interface] : interfaces) UninstallProtocolInterface(handle, &guid, interface);
}

bool ProtocolDatabase::IsHandle(efi::Handle handle) const { return Record(handle) != nullptr; }

ProtocolDatabase::Interface* ProtocolDatabase::FindInterface(efi::Handle handle, const efi::Guid& protocol) {
  HandleRecord* record = Record(handle);
  if (record == nullptr) return nullptr;
  for (auto& interface : record->interfaces) {
    if (interface.guid == protocol) return &interface;
  }
  return nullptr;
}

void* ProtocolDatabase::Find(efi::Handle handle, const efi::Guid& protocol) const {
  auto* self = const_cast<ProtocolDatabase*>(this);
  const Interface* interface = self->FindInterface(handle, protocol);
  return interface == nullptr ? nullptr : interface->interface;
}

std::vector<std::pair<efi::Handle, ProtocolDatabase::Interface*>> ProtocolDatabase::InterfacesOf(
    const efi::Guid& protocol) {
  std::vector<std::pair<efi::Handle, Interface*>> found;
  for (auto& [handle, record] : handles_) {
    for (auto& interface : record->interfaces) {
      if (interface.guid == protocol) found.emplace_back(handle, &interface);
    }
  }
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.second->sequence < b.second->sequence; });
  return found;
}

std::vector<efi::Handle> ProtocolDatabase::HandlesWith(const efi::Guid& protocol) const {
  std::vector<efi::Handle> handles;
  for (const auto& [handle, interface] : const_cast<ProtocolDatabase*>(this)->InterfacesOf(protocol)) {
    handles.push_back(handle);
  }
  return handles;
}

std::vector<efi::Handle> ProtocolDatabase::AllHandles() const {
  std::vector<std::pair<uint64_t, efi::Handle>> ordered;
  for (const auto& [handle, record] : handles_) ordered.emplace_back(record->sequence, handle);
  std::sort(ordered.begin(), ordered.end());
  std::vector<efi::Handle> handles;
  for (const auto& entry : ordered) handles.push_back(entry.second);
  return handles;
}

std::vector<uint8_t> ProtocolDatabase::DevicePathOf(efi::Handle handle) const {
  return device_paths::Bytes(static_cast<const efi::DevicePathProtocol*>(Find(handle, efi::DevicePathProtocol::kGuid)));
}

void ProtocolDatabase::Notify(const efi::Guid& protocol, efi::Handle handle, void* interface) {
  std::vector<efi::Event> to_signal;
  for (auto& registration : registrations_) {
    if (registration.guid != protocol) continue;
    registration.fresh.emplace_back(handle, interface);
    to_signal.push_back(registration.event);
  }
  for (efi::Event event : to_signal) events_.SignalEvent(event);
}

Status ProtocolDatabase::InstallProtocolInterface(efi::Handle* handle, const efi::Guid* protocol,
                                                  efi::InterfaceType type, void* interface) {
  if (handle == nullptr || protocol == nullptr || type != efi::InterfaceType::kNative) {
    return Status::kInvalidParameter;
  }
  HandleRecord* record = nullptr;
  if (*handle == nullptr) {
    auto created = std::make_unique<HandleRecord>();
    created->sequence = ++sequence_;
    record = created.get();
    // The record's address is the handle, unique while it lives.
    handles_[record] = std::move(created);
    *handle = record;
  } else {
    record = Record(*handle);
    if (record == nullptr) return Status::kInvalidParameter;
    if (FindInterface(*handle, *protocol) != nullptr) return Status::kInvalidParameter;
  }
  record->interfaces.push_back(Interface{*protocol, interface, ++sequence_, {}});
  // Notify functions run once the database is consistent again, as the firmware holds its lock at TPL_NOTIFY.
  const efi::Tpl old = events_.RaiseTpl(efi::kTplNotify);
  Notify(*protocol, *handle, interface);
  events_.RestoreTpl(old);
  return Status::kSuccess;
}

std::optional<efi::Handle> ProtocolDatabase::HandleWithDevicePath(const std::vector<uint8_t>& path) const {
  for (const auto& [handle, record] : handles_) {
    if (DevicePathOf(handle) == path) return handle;
  }
  return std::nullopt;
}

Status ProtocolDatabase::InstallMultiple(efi::Handle* handle,
                                         const std::vector<std::pair<const efi::Guid*, void*>>& pairs) {
  if (handle == nullptr) return Status::kInvalidParameter;
  for (const auto& [guid, interface] : pairs) {
    if (*guid == efi::DevicePathProtocol::kGuid) {
      const auto path = device_paths::Bytes(static_cast<const efi::DevicePathProtocol*>(interface));
      if (!path.empty() && HandleWithDevicePath(path)) return Status::kAlreadyStarted;
    }
  }
  const efi::Handle original = *handle;
  const efi::Tpl old = events_.RaiseTpl(efi::kTplNotify);
  Status status = Status::kSuccess;
  size_t installed = 0;
  for (const auto& [guid, interface] : pairs) {
    status = InstallProtocolInterface(handle, guid, efi::InterfaceType::kNative, interface);
    if (IsError(status)) break;
    ++installed;
  }
  if (IsError(status)) {
    for (size_t i = 0; i < installed; ++i) RemoveInterface(*handle, *pairs[i].first, pairs[i].second);
    *handle = original;
  }
  events_.RestoreTpl(old);
  return status;
}

Status ProtocolDatabase::RemoveInterface(efi::Handle handle, const efi::Guid& protocol, void* interface) {
  HandleRecord* record = Record(handle);
  if (record == nullptr) return Status::kInvalidParameter;
  for (auto it = record->interfaces.begin(); it != record->interfaces.end(); ++it) {
    if (it->guid != protocol || it->interface != interface) continue;
    const bool driver_holds = std::any_of(it->openers.begin(), it->openers.end(),
                                          [](const Opener& opener) { return (opener.attributes & kDriverOpens) != 0; });
    if (driver_holds) return Status::kAccessDenied;
    record->interfaces.erase(it);
    for (auto& registration : registrations_) {
      auto& fresh = registration.fresh;
      fresh.erase(std::remove(fresh.begin(), fresh.end(), std::make_pair(handle, interface)), fresh.end());
    }
    if (record->interfaces.empty()) handles_.erase(handle);
    return Status::kSuccess;
  }
  return Status::kNotFound;
}

Status ProtocolDatabase::UninstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* interface) {
  if (protocol == nullptr || !IsHandle(handle)) return Status::kInvalidParameter;
  return RemoveInterface(handle, *protocol, interface);
}

Status ProtocolDatabase::UninstallMultiple(efi::Handle handle,
                                           const std::vector<std::pair<const efi::Guid*, void*>>& pairs) {
  if (!IsHandle(handle)) return Status::kInvalidParameter;
  size_t removed = 0;
  Status status = Status::kSuccess;
  for (const auto& [guid, interface] : pairs) {
    status = RemoveInterface(handle, *guid, interface);
    if (IsError(status)) break;
    ++removed;
  }
  if (IsError(status)) {
    // All or nothing: put back what was taken.
    efi::Handle target = IsHandle(handle) ? handle : nullptr;
    for (size_t i = 0; i < removed; ++i) {
      InstallProtocolInterface(&target, pairs[i].first, efi::InterfaceType::kNative, pairs[i].second);
    }
    return Status::kInvalidParameter;
  }
  return Status::kSuccess;
}

Status ProtocolDatabase::ReinstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* old_interface,
                                                    void* new_interface) {
  if (protocol == nullptr || !IsHandle(handle)) return Status::kInvalidParameter;
  Interface* interface = FindInterface(handle, *protocol);
  if (interface == nullptr || interface->interface != old_interface) return Status::kNotFound;
  const bool driver_holds = std::any_of(interface->openers.begin(), interface->openers.end(),
                                        [](const Opener& opener) { return (opener.attributes & kDriverOpens) != 0; });
  if (driver_holds) return Status::kAccessDenied;
  interface->interface = new_interface;
  const efi::Tpl old = events_.RaiseTpl(efi::kTplNotify);
  Notify(*protocol, handle, new_interface);
  events_.RestoreTpl(old);
  return Status::kSuccess;
}

Status ProtocolDatabase::HandleProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface) {
  return OpenProtocol(handle, protocol, interface, firmware_agent_, nullptr, efi::kOpenProtocolByHandleProtocol);
}

Status ProtocolDatabase::OpenProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface,
                                      efi::Handle agent, efi::Handle controller, uint32_t attributes) {
  if (protocol == nullptr || !ValidOpenAttributes(attributes)) return Status::kInvalidParameter;
  if (interface == nullptr && attributes != efi::kOpenProtocolTestProtocol) return Status::kInvalidParameter;
  if (!IsHandle(handle)) return Status::kInvalidParameter;
  const bool needs_agent = attributes != efi::kOpenProtocolByHandleProtocol &&
                           attributes != efi::kOpenProtocolGetProtocol && attributes != efi::kOpenProtocolTestProtocol;
  if (needs_agent && !IsHandle(agent)) return Status::kInvalidParameter;
  if ((attributes == efi::kOpenProtocolByChildController || (attributes & efi::kOpenProtocolByDriver) != 0) &&
      !IsHandle(controller)) {
    return Status::kInvalidParameter;
  }
  Interface* found = FindInterface(handle, *protocol);
  if (found == nullptr) {
    if (interface != nullptr && attributes != efi::kOpenProtocolTestProtocol) *interface = nullptr;
    return Status::kUnsupported;
  }
  if (attributes == efi::kOpenProtocolTestProtocol) return Status::kSuccess;

  if ((attributes & kDriverOpens) != 0) {
    for (const Opener& opener : found->openers) {
      if ((opener.attributes & kDriverOpens) == 0) continue;
      const bool same = opener.agent == agent && opener.attributes == attributes;
      if (same) {
        *interface = found->interface;
        return Status::kAlreadyStarted;
      }
      return Status::kAccessDenied;
    }
  }
  *interface = found->interface;
  for (Opener& opener : found->openers) {
    if (opener.agent == agent && opener.controller == controller && opener.attributes == attributes) {
      ++opener.count;
      return Status::kSuccess;
    }
  }
  found->openers.push_back(Opener{agent, controller, attributes, 1});
  return Status::kSuccess;
}

Status ProtocolDatabase::CloseProtocol(efi::Handle handle, const efi::Guid* protocol, efi::Handle agent,
                                       efi::Handle controller) {
  if (protocol == nullptr || !IsHandle(handle) || !IsHandle(agent)) return Status::kInvalidParameter;
  if (controller != nullptr && !IsHandle(controller)) return Status::kInvalidParameter;
  Interface* found = FindInterface(handle, *protocol);
  if (found == nullptr) return Status::kNotFound;
  const size_t before = found->openers.size();
  std::erase_if(found->openers,
                [&](const Opener& opener) { return opener.agent == agent && opener.controller == controller; });
  return found->openers.size() == before ? Status::kNotFound : Status::kSuccess;
}

Status ProtocolDatabase::OpenProtocolInformation(efi::Handle handle, const efi::Guid* protocol,
                                                 efi::OpenProtocolInformationEntry** entries, uint64_t* count) {
  if (protocol == nullptr || entries == nullptr || count == nullptr) return Status::kInvalidParameter;
  Interface* found = FindInterface(handle, *protocol);
  if (found == nullptr) return Status::kNotFound;
  const size_t n = found->openers.size();
  void* buffer = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData,
                              std::max<size_t>(n, 1) * sizeof(efi::OpenProtocolInformationEntry), &buffer));
  auto* out = static_cast<efi::OpenProtocolInformationEntry*>(buffer);
  for (size_t i = 0; i < n; ++i) {
    const Opener& opener = found->openers[i];
    out[i] = {opener.agent, opener.controller, opener.attributes, opener.count};
  }
  *entries = out;
  *count = n;
  return Status::kSuccess;
}

Status ProtocolDatabase::RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event, void** registration) {
  if (protocol == nullptr || registration == nullptr || !events_.IsEvent(event)) return Status::kInvalidParameter;
  registrations_.push_back(Registration{*protocol, event, {}});
  *registration = &registrations_.back();
  return Status::kSuccess;
}

Status ProtocolDatabase::LocateHandle(efi::LocateSearchType type, const efi::Guid* protocol, void* key, uint64_t* size,
                                      efi::Handle* buffer) {
  if (size == nullptr) return Status::kInvalidParameter;
  std::vector<efi::Handle> found;
  Registration* registration = nullptr;
  switch (type) {
    case efi::LocateSearchType::kAllHandles:
      found = AllHandles();
      break;
    case efi::LocateSearchType::kByProtocol:
      if (protocol == nullptr) return Status::kInvalidParameter;
      found = HandlesWith(*protocol);
      break;
    case efi::LocateSearchType::kByRegisterNotify:
      for (auto& candidate : registrations_) {
        if (&candidate == key) registration = &candidate;
      }
      if (registration == nullptr) return Status::kInvalidParameter;
      // One new handle for each call, as the firmware gives them.
      if (!registration->fresh.empty()) found.push_back(registration->fresh.front().first);
      break;
    default:
      return Status::kInvalidParameter;
  }
  const uint64_t needed = found.size() * sizeof(efi::Handle);
  if (found.empty()) {
    *size = 0;
    return Status::kNotFound;
  }
  if (*size < needed) {
    *size = needed;
    return Status::kBufferTooSmall;
  }
  if (buffer == nullptr) return Status::kInvalidParameter;
  std::copy(found.begin(), found.end(), buffer);
  *size = needed;
  if (registration != nullptr) registration->fresh.erase(registration->fresh.begin());
  return Status::kSuccess;
}

Status ProtocolDatabase::LocateHandleBuffer(efi::LocateSearchType type, const efi::Guid* protocol, void* key,
                                            uint64_t* count, efi::Handle** buffer) {
  if (count == nullptr || buffer == nullptr) return Status::kInvalidParameter;
  *count = 0;
  *buffer = nullptr;
  uint64_t size = 0;
  Status status = LocateHandle(type, protocol, key, &size, nullptr);
  if (status != Status::kBufferTooSmall) return status;
  void* memory = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, size, &memory));
  status = LocateHandle(type, protocol, key, &size, static_cast<efi::Handle*>(memory));
  if (IsError(status)) {
    pool_.FreePool(memory);
    return status;
  }
  *buffer = static_cast<efi::Handle*>(memory);
  *count = size / sizeof(efi::Handle);
  return Status::kSuccess;
}

Status ProtocolDatabase::LocateProtocol(const efi::Guid* protocol, void* registration, void** interface) {
  if (protocol == nullptr || interface == nullptr) return Status::kInvalidParameter;
  *interface = nullptr;
  if (registration != nullptr) {
    for (auto& candidate : registrations_) {
      if (&candidate != registration) continue;
      if (candidate.fresh.empty()) return Status::kNotFound;
      *interface = candidate.fresh.front().second;
      candidate.fresh.erase(candidate.fresh.begin());
      return Status::kSuccess;
    }
    return Status::kNotFound;
  }
  const auto found = InterfacesOf(*protocol);
  if (found.empty()) return Status::kNotFound;
  *interface = found.front().second->interface;
  return Status::kSuccess;
}

Status ProtocolDatabase::LocateDevicePath(const efi::Guid* protocol, efi::DevicePathProtocol** path,
                                          efi::Handle* device) {
  if (protocol == nullptr || path == nullptr || *path == nullptr || device == nullptr) {
    return Status::kInvalidParameter;
  }
  const auto source = device_paths::Bytes(*path);
  if (source.empty()) return Status::kInvalidParameter;
  // Compare up to the first end node, of an instance or of the whole path.
  size_t source_size = 0;
  while (source_size + 4 <= source.size() && source[source_size] != efi::device_path::kTypeEnd) {
    source_size += static_cast<size_t>(source[source_size + 2] | source[source_size + 3] << 8);
  }
  std::optional<efi::Handle> best;
  size_t best_size = 0;
  for (const auto& [handle, interface] : InterfacesOf(*protocol)) {
    const auto candidate = DevicePathOf(handle);
    if (candidate.size() < 4) continue;
    const size_t size = candidate.size() - 4;
    if (size > source_size || std::memcmp(candidate.data(), source.data(), size) != 0) continue;
    if (!best || size > best_size) {
      best = handle;
      best_size = size;
    }
  }
  if (!best) return Status::kNotFound;
  *device = *best;
  *path = reinterpret_cast<efi::DevicePathProtocol*>(reinterpret_cast<uint8_t*>(*path) + best_size);
  return Status::kSuccess;
}

Status ProtocolDatabase::ProtocolsPerHandle(efi::Handle handle, efi::Guid*** protocols, uint64_t* count) {
  HandleRecord* record = Record(handle);
  if (record == nullptr || protocols == nullptr || count == nullptr) return Status::kInvalidParameter;
  const size_t n = record->interfaces.size();
  void* memory = nullptr;
  KOVA_TRY(pool_.AllocatePool(efi::MemoryType::kBootServicesData, n * sizeof(efi::Guid*), &memory));
  auto** out = static_cast<efi::Guid**>(memory);
  size_t i = 0;
  for (auto& interface : record->interfaces) out[i++] = &interface.guid;
  *protocols = out;
  *count = n;
  return Status::kSuccess;
}

void ProtocolDatabase::OnConnect(efi::Handle controller, std::function<void()> action) {
  on_connect_[controller].push_back(std::move(action));
}

Status ProtocolDatabase::ConnectController(efi::Handle controller, efi::Handle* /*drivers*/,
                                           efi::DevicePathProtocol* /*remaining*/, bool /*recursive*/) {
  if (!IsHandle(controller)) return Status::kInvalidParameter;
  connected_.push_back(controller);
  const auto found = on_connect_.find(controller);
  if (found == on_connect_.end()) return Status::kSuccess;
  // A device comes up once; later connects find it running.
  auto actions = std::move(found->second);
  on_connect_.erase(found);
  for (auto& action : actions) action();
  return Status::kSuccess;
}

Status ProtocolDatabase::DisconnectController(efi::Handle controller, efi::Handle /*driver*/, efi::Handle child) {
  if (!IsHandle(controller) || (child != nullptr && !IsHandle(child))) return Status::kInvalidParameter;
  return Status::kSuccess;
}

}  // namespace kova::test
