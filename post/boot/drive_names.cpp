#include "post/boot/drive_names.h"

#include <algorithm>
#include <array>

#include "common/wide_format.h"
#include "engine/hii/controller_name.h"
#include "platform/efi/block_io.h"
#include "platform/efi/file.h"
#include "platform/efi/pci_io.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "post/boot/boot_options.h"
#include "post/boot/disk_handles.h"
#include "post/boot/launch.h"
#include "post/policy/platform_probes.h"

namespace kova::post {
namespace {

namespace dp = efi::device_path;

constexpr size_t kMaxModelChars = 99;
constexpr uint32_t kChipsetSataIds[] = {0x43B51022, 0x43B61022, 0x43B71022, 0x43B81022, 0x43C81022};
constexpr uint16_t kProcessorSataDevices[] = {0x7901, 0x7904};
constexpr std::array<uint8_t, 8> kChipsetPorts = {1, 2, 5, 6, 3, 4, 7, 8};
constexpr std::array<uint8_t, 8> kProcessorPorts = {5, 6, 5, 6, 5, 6, 1, 1};
constexpr size_t kIdePorts = 6;
constexpr uint64_t kM2SlotStatus = 0xFED816D2;

bool SlotFree(uint8_t status) { return (status & 0x81) == 0; }

// The status byte that says how the M.2 slot is wired, and the channel the slot uses.
struct M2Wiring {
  std::optional<uint64_t> status_address;
  uint32_t channel;
};
M2Wiring M2WiringOf(uint8_t device, uint8_t function) {
  if (device == 0x11 && function == 0) return {0xFED81676, 1};
  if (device == 0 && function == 2) return {0xFED8161A, 3};
  if (device == 0 && function == 0) {
    const uint8_t generation = GetCpuGeneration();
    if (generation == 3 || generation == 4) return {0xFED8161A, 1};
    if (generation == 5) return {0xFED8173E, 5};
  }
  return {std::nullopt, 1};
}

std::optional<efi::Handle> LocateOnPath(const efi::Guid& protocol, const DevicePath& path) {
  efi::BootServices* boot = GetBootServices();
  if (boot == nullptr) return std::nullopt;
  DevicePath copy = path;
  efi::DevicePathProtocol* remaining = copy.get_mutable();
  efi::Handle handle = nullptr;
  if (IsError(boot->locate_device_path(&protocol, &remaining, &handle))) return std::nullopt;
  return handle;
}

std::u16string TrimmedModel(std::u16string_view name) {
  std::u16string model(name.substr(0, kMaxModelChars));
  while (!model.empty() && model.back() == u' ') model.pop_back();
  return model;
}

}  // namespace

uint16_t GetSataPortNumber(efi::Handle disk) {
  const auto path = DevicePathOfHandle(disk);
  if (!path) return kUnknownPort;
  std::optional<efi::PciNode> pci;
  std::optional<DevicePathNode> messaging;
  for (const DevicePathNode node : *path) {
    if (node.Is(dp::kTypeHardware, dp::kHardwarePci)) pci = node.As<efi::PciNode>();
    if (node.type == dp::kTypeMessaging) messaging = node;
  }
  if (!pci || !messaging) return kUnknownPort;
  auto* disk_info = HandleProtocol<efi::DiskInfoProtocol>(disk);
  uint32_t channel = 0;
  uint32_t device = 0;
  if (disk_info == nullptr || IsError(disk_info->which_ide(disk_info, &channel, &device))) return kUnknownPort;
  if (messaging->sub_type == dp::kMessagingNvme) return kUnknownPort;
  if (messaging->sub_type == dp::kMessagingAtapi) {
    const uint64_t index = uint64_t{channel} + 2 * (uint64_t{device} + (pci->function == 5 ? 2 : 0));
    return index < kIdePorts ? static_cast<uint16_t>(index) : kUnknownPort;
  }
  // The controller is the PCI device that the disk's own path leads through.
  const auto controller = LocateOnPath(efi::PciIoProtocol::kGuid, *path);
  auto* pci_io = controller ? HandleProtocol<efi::PciIoProtocol>(*controller) : nullptr;
  uint32_t id = 0;
  if (pci_io == nullptr || IsError(pci_io->pci.read(pci_io, efi::PciIoWidth::kUint32, 0, 1, &id))) return kUnknownPort;
  if (channel >= kChipsetPorts.size()) return kUnknownPort;
  const uint16_t device_id = static_cast<uint16_t>(id >> 16);
  if (pci->device == 0 && pci->function == 1 &&
      std::find(std::begin(kChipsetSataIds), std::end(kChipsetSataIds), id) != std::end(kChipsetSataIds)) {
    return static_cast<uint16_t>(kChipsetPorts[channel] - 1);
  }
  const bool processor_attached = (pci->device == 0 && (pci->function == 0 || pci->function == 2) &&
                                   std::find(std::begin(kProcessorSataDevices), std::end(kProcessorSataDevices),
                                             device_id) != std::end(kProcessorSataDevices)) ||
                                  (pci->device == 0x11 && pci->function == 0);
  if (!processor_attached) return kUnknownPort;
  const M2Wiring wiring = M2WiringOf(pci->device, pci->function);
  const uint8_t status = wiring.status_address ? GetHardware().Read8(*wiring.status_address) : 0;
  if (SlotFree(status) && channel == wiring.channel && SlotFree(GetHardware().Read8(kM2SlotStatus))) return kM2Port;
  return static_cast<uint16_t>(kProcessorPorts[channel] - 1);
}

std::u16string GetDriveModelName(efi::Handle handle) {
  const efi::Handle disk = FindWholeDiskHandle(handle);
  if (const auto name = engine::GetControllerName(disk)) return TrimmedModel(name->name);
  const auto path = DevicePathOfHandle(disk);
  if (!path) return {};
  DevicePath shorter = *path;
  while (!shorter.IsEmpty()) {
    shorter = shorter.WithoutLastNode();
    const auto controller = LocateOnPath(efi::DevicePathProtocol::kGuid, shorter);
    if (!controller || *controller == disk) continue;
    if (const auto name = engine::GetControllerName(*controller, disk); name && name->is_child) {
      return TrimmedModel(name->name);
    }
  }
  return {};
}

std::optional<std::u16string> BuildBootOptionDriveName(ByteView short_path, std::u16string_view name) {
  const auto path = DevicePath::Parse(short_path);
  const auto expanded = path ? ExpandHardDrivePath(*path) : std::nullopt;
  if (!expanded) return std::nullopt;
  const std::u16string own(name);
  if (!LocateOnPath(efi::SimpleFileSystemProtocol::kGuid, *expanded))
    return Sprintf(u"%s (Drive not present)", own.c_str());
  const auto partition = LocateOnPath(efi::BlockIoProtocol::kGuid, *expanded);
  if (!partition) return std::nullopt;
  const efi::Handle disk = FindWholeDiskHandle(*partition);
  if (disk == *partition) return std::nullopt;
  const std::u16string model = GetDriveModelName(disk);
  const uint16_t port = GetSataPortNumber(disk);
  if (port == kUnknownPort) {
    if (model.empty()) return own;
    return Sprintf(u"%s (%s)", own.c_str(), model.c_str());
  }
  if (port == kM2Port) return Sprintf(u"%s (%s%s)", own.c_str(), u"M.2: ", model.c_str());
  return Sprintf(u"%s (SATA6G_%d: %s)", own.c_str(), static_cast<int>(port + 1), model.c_str());
}

void RenameHddBootOptions() {
  for (BootOptionRecord& option : GetBootOptionTables().boot()) {
    const ByteView path = option.device_path;
    if (path.size() < 2 || path[0] != dp::kTypeMedia || path[1] != dp::kMediaHardDrive) continue;
    if (auto renamed = BuildBootOptionDriveName(path, option.name)) option.name = std::move(*renamed);
  }
}

}  // namespace kova::post
