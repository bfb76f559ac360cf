#include "board/legacy_bios.h"

#include <algorithm>

#include "board/fw_cfg.h"
#include "board/load_option.h"
#include "board/log.h"
#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/efi/guids.h"
#include "platform/efi/legacy_bios.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr char kLegacyFile[] = "opt/kova/legacy-devices";
constexpr efi::Guid kLegacyDevOrderGuid = {
    0xA56074DB, 0x65FE, 0x45F7, {0xBD, 0x21, 0x2D, 0x2B, 0xDD, 0x8E, 0x96, 0x52}};
constexpr uint8_t kMassStorageClass = 0x01;

struct LegacyBios {
  efi::LegacyBiosProtocol protocol{};
  std::vector<efi::BbsTableEntry> table;
  std::vector<uint16_t> boots;
  efi::Handle handle = nullptr;
};

LegacyBios& Bios() {
  static LegacyBios bios;
  return bios;
}

Status EFIAPI GetBbsInfo(efi::LegacyBiosProtocol*, uint16_t* hdd_count, efi::HddInfo** hdd_info, uint16_t* bbs_count,
                         efi::BbsTableEntry** bbs_table) {
  if (hdd_count == nullptr || hdd_info == nullptr || bbs_count == nullptr || bbs_table == nullptr) {
    return Status::kInvalidParameter;
  }
  *hdd_count = 0;
  *hdd_info = nullptr;
  *bbs_count = static_cast<uint16_t>(Bios().table.size());
  *bbs_table = Bios().table.data();
  return Status::kSuccess;
}

Status EFIAPI LegacyBoot(efi::LegacyBiosProtocol*, efi::BbsNode* option, uint32_t, void*) {
  if (option == nullptr) return Status::kInvalidParameter;
  Bios().boots.push_back(option->device_type);
  Log("legacy boot of device type %u: no BIOS to hand over to", static_cast<unsigned>(option->device_type));
  return Status::kDeviceError;
}

// The BBS entry of a drive: its PCI place, its kind, and its handle in the last eight bytes.
efi::BbsTableEntry EntryFor(efi::Handle handle, const DevicePath& path, bool removable) {
  efi::BbsTableEntry entry{};
  entry.boot_priority = efi::kBbsUnprioritizedEntry;
  for (const DevicePathNode node : path) {
    if (const auto pci = node.As<efi::PciNode>(); pci && node.Is(efi::device_path::kTypeHardware, 1)) {
      entry.device = pci->device;
      entry.function = pci->function;
    }
  }
  entry.class_code = kMassStorageClass;
  entry.device_type = removable ? efi::bbs_type::kUsb : efi::bbs_type::kHardDisk;
  const auto value = reinterpret_cast<uintptr_t>(handle);
  entry.ibv1 = static_cast<uint32_t>(value);
  entry.ibv2 = static_cast<uint32_t>(uint64_t{value} >> 32);
  return entry;
}

Bytes BbsPath(uint16_t device_type, std::string_view description) {
  Bytes path;
  const uint16_t length = static_cast<uint16_t>(sizeof(efi::BbsNode) + description.size() + 1);
  const efi::DevicePathProtocol header = MakeNodeHeader(efi::device_path::kTypeBbs, efi::device_path::kBbsBbs, length);
  AppendBytes(path, header);
  AppendBytes(path, device_type);
  AppendBytes(path, uint16_t{0});
  path.insert(path.end(), description.begin(), description.end());
  path.push_back(0);
  path.insert(path.end(), {efi::device_path::kTypeEnd, 0xFF, 4, 0});
  return path;
}

uint16_t FreeOptionNumber() {
  for (uint16_t number = 0x0100; number < 0xFFFF; ++number) {
    if (!ReadVariable(OptionName(u"Boot", number), efi::kGlobalVariableGuid)) return number;
  }
  return 0xFFFF;
}

Bytes LoadOptionBytes(std::u16string_view description, ByteView path) {
  Bytes out;
  AppendBytes(out, uint32_t{1});  // active
  AppendBytes(out, static_cast<uint16_t>(path.size()));
  for (const char16_t c : description) AppendBytes(out, c);
  AppendBytes(out, char16_t{0});
  AppendBytes(out, path);
  return out;
}

// One active legacy option for each kind of device, appended to BootOrder, and the groups of LegacyDevOrder.
void MakeOptionsAndGroups() {
  if (ReadVariable(u"LegacyDevOrder", kLegacyDevOrderGuid)) return;
  const auto& table = Bios().table;
  Bytes groups;
  auto order_variable = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  Bytes order = order_variable ? order_variable->data : Bytes();
  for (const uint16_t type : {efi::bbs_type::kHardDisk, efi::bbs_type::kUsb}) {
    std::vector<uint16_t> members;
    for (size_t i = 0; i < table.size(); ++i) {
      if (table[i].device_type == type) members.push_back(static_cast<uint16_t>(i));
    }
    if (members.empty()) continue;
    const uint16_t number = FreeOptionNumber();
    const bool disk = type == efi::bbs_type::kHardDisk;
    const Bytes option = LoadOptionBytes(disk ? u"Hard Drive" : u"USB", BbsPath(type, disk ? "HDD" : "USB"));
    (void)WriteVariable(OptionName(u"Boot", number), efi::kGlobalVariableGuid, kVariableNonVolatileAccess, option);
    AppendBytes(order, number);
    AppendBytes(groups, uint32_t{type});
    AppendBytes(groups, static_cast<uint16_t>(2 + 2 * members.size()));
    for (const uint16_t member : members) AppendBytes(groups, member);
  }
  (void)WriteVariable(u"BootOrder", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, order);
  (void)WriteVariable(u"LegacyDevOrder", kLegacyDevOrderGuid, kVariableNonVolatileAccess, groups);
}

}  // namespace

Status InstallLegacyBios(bool force) {
  if (!force && !(FwCfgPresent() && FwCfgFind(kLegacyFile))) return Status::kNotStarted;
  LegacyBios& bios = Bios();
  if (bios.handle != nullptr) return Status::kAlreadyStarted;
  bios.table.clear();
  for (const efi::Handle handle : LocateHandles<efi::BlockIoProtocol>()) {
    auto* block_io = HandleProtocol<efi::BlockIoProtocol>(handle);
    const auto path = DevicePathOfHandle(handle);
    if (block_io == nullptr || block_io->media == nullptr || block_io->media->logical_partition || !path) continue;
    bios.table.push_back(EntryFor(handle, *path, block_io->media->removable_media));
  }
  if (bios.table.empty()) return Status::kNotFound;
  bios.protocol.get_bbs_info = GetBbsInfo;
  bios.protocol.legacy_boot = LegacyBoot;
  KOVA_TRY(InstallProtocol(&bios.handle, &bios.protocol));
  MakeOptionsAndGroups();
  Log("legacy BIOS with %zu BBS entries", bios.table.size());
  return Status::kSuccess;
}

void RemoveLegacyBios() {
  LegacyBios& bios = Bios();
  if (bios.handle != nullptr) UninstallProtocol(bios.handle, &bios.protocol);
  bios.handle = nullptr;
  bios.table.clear();
  bios.boots.clear();
}

const std::vector<uint16_t>& LegacyBootCalls() { return Bios().boots; }

}  // namespace kova::board
