// The storage list of the board information: one entry for each of the six SATA ports and for the M.2 slot, each
// naming the drive found there. Which controller a drive hangs on, and which port of the board's labels a
// controller port is, depends on the processor: its SATA controller, and the chipset's behind a bridge.

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "common/wide_format.h"
#include "gui/board/board_info.h"
#include "platform/board/board_information.h"
#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/efi/pci_io.h"
#include "platform/hardware.h"
#include "platform/protocol.h"
#include "post/policy/platform_probes.h"

namespace kova::gui {
namespace {

constexpr size_t kMaxEntryCharacters = 128;
constexpr size_t kM2Entry = 6;
constexpr uint64_t kPcieWindow = 0xF8000000;
constexpr uint32_t kSecondaryBusOffset = 0x19;
constexpr uint32_t kModeOffset = 0x0A;  // the controller's subclass: 1 is IDE
constexpr uint8_t kIdeMode = 1;
constexpr uint64_t kSharedPortStrap = 0xFED816D2;
constexpr uint8_t kStrapMask = 0x81;

struct PciFunction {
  uint8_t device = 0;
  uint8_t function = 0;
  friend bool operator==(const PciFunction&, const PciFunction&) = default;
};

struct ProcessorRow {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
  uint32_t signature;
  PciFunction sata;            // the first PCI node of the processor's own SATA drives
  PciFunction chipset_bridge;  // the first PCI node of the chipset's drives
  bool sata_behind_bridge;     // the SATA controller is function `mode_function` on the bridge's secondary bus
  uint8_t mode_function;
  uint64_t m2_strap;
  uint8_t m2_shared_port;
};

constexpr ProcessorRow kProcessors[] = {
    {0x00660F00, {0x11, 0}, {2, 4}, false, 0, 0xFED81676, 1},
    {0x00800F00, {8, 1}, {1, 3}, true, 2, 0xFED8161A, 3},
    {0x00810F00, {8, 2}, {1, 2}, true, 0, 0xFED8161A, 1},
    {0x00870F00, {8, 3}, {1, 3}, true, 0, 0xFED8173E, 5},
};
constexpr uint32_t kSignatureMask = 0x0FFF0F00;
constexpr uint32_t kDesktopPackage = 2;

// The bridges of bus 0 by the chipset-bridge record's index.
constexpr PciFunction kBusZeroBridges[] = {
    {2, 1}, {2, 2}, {2, 3}, {2, 4}, {2, 5}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5},
    {1, 6}, {1, 7}, {3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 1},
};

// Board labels of controller ports (one-based; 7 and 8 have no entry).
constexpr uint8_t kChipsetPortEntries[] = {1, 2, 5, 6, 3, 4, 7, 8};
constexpr uint8_t kProcessorPortEntries[] = {5, 6, 5, 6, 5, 6, 1, 1};

std::array<std::u16string, kStorageEntryCount> Entries;

std::u16string EntryLabel(size_t entry) {
  return entry == kM2Entry ? std::u16string(u"M.2: ") : Sprintf(u"SATA6G_%d: ", entry + 1);
}

std::optional<uint8_t> ConfigByte(uint8_t bus, uint8_t device, uint8_t function, uint32_t offset) {
  auto* root = LocateProtocol<efi::PciRootBridgeIoProtocol>();
  if (root == nullptr) return std::nullopt;
  const uint64_t address = uint64_t{bus} << 24 | uint64_t{device} << 16 | uint64_t{function} << 8 | offset;
  uint8_t value = 0;
  if (IsError(root->pci.read(root, efi::PciIoWidth::kUint8, address, 1, &value))) return std::nullopt;
  return value;
}

uint8_t WindowByte(uint8_t bus, PciFunction at, uint32_t offset) {
  const uint64_t address = kPcieWindow + ((uint64_t{bus} * 32 + at.device) * 8 + at.function) * 4096 + offset;
  return GetHardware().Read8(address);
}

struct DrivePlace {
  PciFunction first_pci;
  bool has_sata_node = false;
};

std::optional<DrivePlace> PlaceOf(const DevicePath& path) {
  DrivePlace place;
  bool pci = false;
  for (const DevicePathNode node : path) {
    if (node.Is(efi::device_path::kTypeMessaging, efi::device_path::kMessagingSata)) place.has_sata_node = true;
    if (!pci && node.Is(efi::device_path::kTypeHardware, efi::device_path::kHardwarePci) && node.payload.size() >= 2) {
      place.first_pci = {node.payload[1], node.payload[0]};
      pci = true;
    }
  }
  if (!pci || !place.has_sata_node) return std::nullopt;
  return place;
}

// Words of the IDENTIFY DEVICE data that give the capacity.
constexpr size_t kSectorCount28 = 60;  // two words: the sectors that 28-bit addresses reach
constexpr size_t kCommandSets = 83;    // bit 10: the drive takes 48-bit addresses
constexpr uint16_t kAddress48 = 1u << 10;
constexpr size_t kSectorCount48 = 100;      // four words: the sectors of 48-bit addressing
constexpr size_t kSectorSizes = 106;        // physical and logical sector size
constexpr size_t kLogicalSectorSize = 117;  // two words: the logical sector size in words

uint16_t Word(const std::vector<uint8_t>& identify, size_t index) {
  return static_cast<uint16_t>(identify[2 * index] | identify[2 * index + 1] << 8);
}

std::string ModelOf(const std::vector<uint8_t>& identify) {
  std::string model;
  for (size_t word = 27; word <= 46; ++word) {
    const uint16_t pair = Word(identify, word);
    model.push_back(static_cast<char>(pair >> 8));
    model.push_back(static_cast<char>(pair & 0xFF));
  }
  while (!model.empty() && (model.back() == ' ' || model.back() == '\0')) model.pop_back();
  return model;
}

uint64_t CapacityOf(const std::vector<uint8_t>& identify) {
  if (Word(identify, kCommandSets) & kAddress48) {
    uint64_t sectors = 0;
    for (size_t i = 4; i-- > 0;) sectors = sectors << 16 | Word(identify, kSectorCount48 + i);
    uint64_t sector_size = 512;
    const uint16_t geometry = Word(identify, kSectorSizes);
    if ((geometry & 0xD000) == 0x5000)  // bit 14 set, bit 15 clear, bit 12 set: a long logical sector
      sector_size =
          2 * (uint64_t{Word(identify, kLogicalSectorSize)} | uint64_t{Word(identify, kLogicalSectorSize + 1)} << 16);
    return sectors * sector_size;
  }
  return (uint64_t{Word(identify, kSectorCount28)} | uint64_t{Word(identify, kSectorCount28 + 1)} << 16) * 512;
}

std::optional<std::vector<uint8_t>> ReadIdentify(efi::DiskInfoProtocol& disk) {
  std::vector<uint8_t> data(512, 0);
  uint32_t size = static_cast<uint32_t>(data.size());
  Status status = disk.identify(&disk, data.data(), &size);
  if (status == Status::kBufferTooSmall && size > data.size()) {
    data.assign(size, 0);
    status = disk.identify(&disk, data.data(), &size);
  }
  if (IsError(status) || data.size() < 512) return std::nullopt;
  return data;
}

std::u16string DriveText(size_t entry, const std::vector<uint8_t>& identify) {
  const std::string model = ModelOf(identify);
  std::u16string text(kLabelColour);
  if (Word(identify, 0) & 0x8000) {
    text += Sprintf(u"SATA6G_%d: ", entry + 1) + std::u16string(kValueColour) + Sprintf(u"%a ATAPI", model);
  } else {
    const uint64_t bytes = CapacityOf(identify);
    text += EntryLabel(entry) + std::u16string(kValueColour) +
            Sprintf(u"%a (%d.%dGB)", model, bytes / 1000000000, bytes % 1000000000 / 100000000);
  }
  if (text.size() > kMaxEntryCharacters) text.resize(kMaxEntryCharacters);
  return text;
}

// The entry of a drive, or nothing for a drive that has none.
std::optional<size_t> EntryOf(const ProcessorRow& row, const DrivePlace& place, bool chipset, uint8_t mode,
                              efi::DiskInfoProtocol& disk) {
  uint32_t channel = 0, device = 0;
  if (IsError(disk.which_ide(&disk, &channel, &device))) return std::nullopt;
  uint32_t port = channel;
  if (mode == kIdeMode) {
    port = device + 2 * channel;
    if (port == 1 || port == 2) port = 3 - port;
    if (place.first_pci.function == 5) port += 4;
  }
  if (port >= std::size(kChipsetPortEntries)) return std::nullopt;
  size_t entry = 0;
  if (chipset) {
    entry = kChipsetPortEntries[port] - 1u;
  } else {
    Hardware& hardware = GetHardware();
    const bool m2 = (hardware.Read8(row.m2_strap) & kStrapMask) == 0 && port == row.m2_shared_port &&
                    (hardware.Read8(kSharedPortStrap) & kStrapMask) == 0;
    entry = m2 ? kM2Entry : kProcessorPortEntries[port] - 1u;
  }
  if (entry >= kStorageEntryCount) return std::nullopt;
  return entry;
}

}  // namespace

std::u16string_view StorageEntryText(uint8_t n) { return n < Entries.size() ? Entries[n] : std::u16string_view(); }

void BuildStorageDeviceList() {
  for (size_t entry = 0; entry < Entries.size(); ++entry)
    Entries[entry] = std::u16string(kLabelColour) + EntryLabel(entry) + std::u16string(kValueColour) + u"N/A";
  const CpuidResult id = GetHardware().Cpuid(0x80000001, 0);
  if (id.ebx >> 28 != kDesktopPackage) return;
  const ProcessorRow* row = nullptr;
  for (const ProcessorRow& candidate : kProcessors)
    if (candidate.signature == (id.eax & kSignatureMask)) row = &candidate;
  if (row == nullptr) return;

  for (efi::Handle handle : LocateHandles<efi::DiskInfoProtocol>()) {
    auto* disk = HandleProtocol<efi::DiskInfoProtocol>(handle);
    const auto path = DevicePath::FromFirmware(HandleProtocol<efi::DevicePathProtocol>(handle));
    if (disk == nullptr || !path) continue;
    const auto place = PlaceOf(*path);
    if (!place) continue;
    std::optional<uint8_t> mode;
    bool chipset = false;
    if (place->first_pci == row->chipset_bridge) {
      if (post::IsAddOnStorageController(path->bytes())) continue;
      const auto* bridge = LocateProtocol<board::ChipsetBridgeProtocol>();
      if (bridge == nullptr || bridge->record == nullptr || bridge->record->bridge_index >= std::size(kBusZeroBridges))
        return;
      const uint8_t secondary = WindowByte(0, kBusZeroBridges[bridge->record->bridge_index], kSecondaryBusOffset);
      mode = ConfigByte(secondary, 0, 1, kModeOffset);
      chipset = true;
    } else if (place->first_pci == row->sata) {
      if (row->sata_behind_bridge) {
        const auto secondary = ConfigByte(0, row->sata.device, row->sata.function, kSecondaryBusOffset);
        if (secondary) mode = ConfigByte(*secondary, 0, row->mode_function, kModeOffset);
      } else {
        mode = ConfigByte(0, row->sata.device, row->sata.function, kModeOffset);
      }
    } else {
      continue;
    }
    const auto entry = EntryOf(*row, *place, chipset, mode.value_or(0), *disk);
    if (!entry) continue;
    const auto identify = ReadIdentify(*disk);
    if (!identify) continue;
    Entries[*entry] = DriveText(*entry, *identify);
  }
}

}  // namespace kova::gui
