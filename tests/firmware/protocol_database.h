#pragma once
// The handle and protocol database: handles with their interfaces, who has opened what, and the notify events that
// tell of new interfaces. Handles and interfaces are listed in the order they were installed, as on the real
// firmware.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/efi/device_path.h"
#include "platform/efi/system_table.h"

namespace kova::test {

class Events;
class Pool;

class ProtocolDatabase {
 public:
  ProtocolDatabase(Pool& pool, Events& events);
  ProtocolDatabase(const ProtocolDatabase&) = delete;
  ProtocolDatabase& operator=(const ProtocolDatabase&) = delete;

  // The boot services.
  Status InstallProtocolInterface(efi::Handle* handle, const efi::Guid* protocol, efi::InterfaceType type,
                                  void* interface);
  Status ReinstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* old_interface,
                                    void* new_interface);
  Status UninstallProtocolInterface(efi::Handle handle, const efi::Guid* protocol, void* interface);
  // The multiple forms, over pairs already taken from the variable arguments.
  Status InstallMultiple(efi::Handle* handle, const std::vector<std::pair<const efi::Guid*, void*>>& pairs);
  Status UninstallMultiple(efi::Handle handle, const std::vector<std::pair<const efi::Guid*, void*>>& pairs);
  Status HandleProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface);
  Status OpenProtocol(efi::Handle handle, const efi::Guid* protocol, void** interface, efi::Handle agent,
                      efi::Handle controller, uint32_t attributes);
  Status CloseProtocol(efi::Handle handle, const efi::Guid* protocol, efi::Handle agent, efi::Handle controller);
  Status OpenProtocolInformation(efi::Handle handle, const efi::Guid* protocol,
                                 efi::OpenProtocolInformationEntry** entries, uint64_t* count);
  Status RegisterProtocolNotify(const efi::Guid* protocol, efi::Event event, void** registration);
  Status LocateHandle(efi::LocateSearchType type, const efi::Guid* protocol, void* key, uint64_t* size,
                      efi::Handle* buffer);
  Status LocateHandleBuffer(efi::LocateSearchType type, const efi::Guid* protocol, void* key, uint64_t* count,
                            efi::Handle** buffer);
  Status LocateProtocol(const efi::Guid* protocol, void* registration, void** interface);
  Status LocateDevicePath(const efi::Guid* protocol, efi::DevicePathProtocol** path, efi::Handle* device);
  Status ProtocolsPerHandle(efi::Handle handle, efi::Guid*** protocols, uint64_t* count);
  Status ConnectController(efi::Handle controller, efi::Handle* drivers, efi::DevicePathProtocol* remaining,
                           bool recursive);
  Status DisconnectController(efi::Handle controller, efi::Handle driver, efi::Handle child);

  // For tests and the rest of the test firmware: several interfaces on one handle (a null *handle makes one), and
  // their removal.
  using Interfaces = std::initializer_list<std::pair<efi::Guid, void*>>;
  void InstallAll(efi::Handle* handle, Interfaces interfaces);
  void UninstallAll(efi::Handle handle, Interfaces interfaces);
  bool IsHandle(efi::Handle handle) const;
  void* Find(efi::Handle handle, const efi::Guid& protocol) const;
  template <typename T>
  T* Find(efi::Handle handle) const {
    return static_cast<T*>(Find(handle, T::kGuid));
  }
  std::vector<efi::Handle> HandlesWith(const efi::Guid& protocol) const;
  std::vector<efi::Handle> AllHandles() const;
  // The handle's device path as bytes, end node included; empty when it has none.
  std::vector<uint8_t> DevicePathOf(efi::Handle handle) const;
  // Runs when ConnectController is called on the handle: a test brings devices up this way.
  void OnConnect(efi::Handle controller, std::function<void()> action);
  const std::vector<efi::Handle>& connected() const { return connected_; }
  // The agent that HandleProtocol opens for.
  void SetFirmwareAgent(efi::Handle agent) { firmware_agent_ = agent; }

 private:
  struct Opener {
    efi::Handle agent;
    efi::Handle controller;
    uint32_t attributes;
    uint32_t count;
  };
  struct Interface {
    efi::Guid guid;
    void* interface;
    uint64_t sequence;
    std::vector<Opener> openers;
  };
  struct HandleRecord {
    uint64_t sequence;
    std::list<Interface> interfaces;  // stable addresses, for the GUID pointers that ProtocolsPerHandle hands out
  };
  struct Registration {
    efi::Guid guid;
    efi::Event event;
    // Interfaces installed since registration and not yet taken by LocateHandle or LocateProtocol.
    std::vector<std::pair<efi::Handle, void*>> fresh;
  };

  HandleRecord* Record(efi::Handle handle);
  const HandleRecord* Record(efi::Handle handle) const;
  Interface* FindInterface(efi::Handle handle, const efi::Guid& protocol);
  // Ordered by installation of the protocol's interface.
  std::vector<std::pair<efi::Handle, Interface*>> InterfacesOf(const efi::Guid& protocol);
  void Notify(const efi::Guid& protocol, efi::Handle handle, void* interface);
  Status RemoveInterface(efi::Handle handle, const efi::Guid& protocol, void* interface);
  std::optional<efi::Handle> HandleWithDevicePath(const std::vector<uint8_t>& path) const;

  Pool& pool_;
  Events& events_;
  std::map<efi::Handle, std::unique_ptr<HandleRecord>> handles_;
  std::list<Registration> registrations_;
  std::map<efi::Handle, std::vector<std::function<void()>>> on_connect_;
  std::vector<efi::Handle> connected_;
  efi::Handle firmware_agent_ = nullptr;
  uint64_t sequence_ = 0;
};

// Building and reading device paths, for the test firmware and its tests.
namespace device_paths {
// The bytes of a path up to and including its end-of-path node; empty when it is malformed or runs past `limit`.
std::vector<uint8_t> Bytes(const efi::DevicePathProtocol* path, size_t limit = 1 << 20);
// `head` (without its end node, if it has one) followed by `tail`; an empty tail gives an end node.
std::vector<uint8_t> Append(const std::vector<uint8_t>& head, const std::vector<uint8_t>& tail);
std::vector<uint8_t> End();
std::vector<uint8_t> Node(uint8_t type, uint8_t sub_type, const std::vector<uint8_t>& payload);
// A file-path node for `path`, a vendor hardware node, a PCI node.
std::vector<uint8_t> FilePath(std::u16string_view path);
std::vector<uint8_t> Vendor(const efi::Guid& guid, uint8_t type = efi::device_path::kTypeHardware);
std::vector<uint8_t> Pci(uint8_t device, uint8_t function);
std::vector<uint8_t> FirmwareFile(const efi::Guid& file);
}  // namespace device_paths

}  // namespace kova::test
