#include "engine/store/legacy_dev_order.h"

#include <algorithm>

#include "platform/device_path.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "platform/variable.h"

namespace kova::engine {
namespace {

constexpr uint32_t kDisabledDevsAttributes = efi::kVariableNonVolatile | efi::kVariableBootServiceAccess;

}  // namespace

std::optional<LegacyGroup> LegacyGroupAt(ByteView value, size_t offset) {
  if (offset > value.size() || value.size() - offset < kLegacyGroupHeaderSize) return std::nullopt;
  LegacyGroup group{offset, LoadUnaligned<uint32_t>(&value[offset]),
                    LoadUnaligned<uint16_t>(&value[offset + kLegacyGroupLengthAt])};
  if (group.length < 2 || group.size() > value.size() - offset) return std::nullopt;
  return group;
}

std::vector<LegacyGroup> LegacyGroups(ByteView value) {
  std::vector<LegacyGroup> groups;
  for (size_t offset = 0; offset < value.size();) {
    const auto group = LegacyGroupAt(value, offset);
    if (!group) break;
    groups.push_back(*group);
    offset += group->size();
  }
  return groups;
}

void MarkForeignBbsIndices(Bytes& value, uint16_t marker) {
  for (const LegacyGroup& group : LegacyGroups(value)) {
    for (size_t i = 0; i < group.member_count(); ++i) {
      uint8_t* at = &value[group.offset + kLegacyGroupHeaderSize + sizeof(uint16_t) * i];
      if (LoadUnaligned<uint16_t>(at) >= 0x100) StoreUnaligned(at, marker);
    }
  }
}

std::optional<Bytes> AlignLegacyGroups(ByteView defaults, ByteView current, std::span<const uint8_t> usb_by_bbs_index) {
  if (defaults.empty() || defaults.size() != current.size()) return std::nullopt;
  const auto is_usb = [&](ByteView value, const LegacyGroup& group) {
    if (group.member_count() == 0) return false;
    const size_t index = group.member(value, 0) & kBbsIndexMask;
    return index < usb_by_bbs_index.size() && usb_by_bbs_index[index] != 0;
  };
  // Every default group must be well formed before any is used.
  std::vector<LegacyGroup> default_groups;
  for (size_t offset = 0; offset < defaults.size();) {
    const auto group = LegacyGroupAt(defaults, offset);
    if (!group || group->length >= defaults.size()) return std::nullopt;
    default_groups.push_back(*group);
    offset += group->size();
  }
  Bytes result;
  for (const LegacyGroup& group : LegacyGroups(current)) {
    const auto match = std::find_if(default_groups.begin(), default_groups.end(), [&](const LegacyGroup& d) {
      if (d.device_type != group.device_type) return false;
      return group.device_type != kHardDiskGroup || is_usb(defaults, d) == is_usb(current, group);
    });
    if (match != default_groups.end()) AppendBytes(result, defaults.subspan(match->offset, match->size()));
  }
  if (result.size() != current.size()) return Bytes(current.begin(), current.end());
  return result;
}

std::span<const efi::BbsTableEntry> BbsTable() {
  auto* legacy = LocateProtocol<efi::LegacyBiosProtocol>();
  if (!legacy) return {};
  uint16_t hdd_count = 0;
  efi::HddInfo* hdd_info = nullptr;
  uint16_t bbs_count = 0;
  efi::BbsTableEntry* table = nullptr;
  if (IsError(legacy->get_bbs_info(legacy, &hdd_count, &hdd_info, &bbs_count, &table)) || !table) return {};
  return {table, bbs_count};
}

efi::Handle BbsDeviceHandle(const efi::BbsTableEntry& entry) {
  const uint64_t handle = uint64_t{entry.ibv2} << 32 | entry.ibv1;
  return reinterpret_cast<efi::Handle>(handle);
}

std::vector<uint8_t> UsbBbsIndices(std::span<const efi::BbsTableEntry> table) {
  std::vector<uint8_t> usb(table.size(), 0);
  for (size_t i = 0; i < table.size(); ++i) {
    const auto path = DevicePathOfHandle(BbsDeviceHandle(table[i]));
    if (!path) continue;
    for (const DevicePathNode node : *path) {
      if (node.type == efi::device_path::kTypeMessaging &&
          (node.sub_type == efi::device_path::kMessagingUsb || node.sub_type == efi::device_path::kMessagingUsbClass ||
           node.sub_type == efi::device_path::kMessagingUsbWwid)) {
        usb[i] = 1;
        break;
      }
    }
  }
  return usb;
}

Status SaveLegacyDevOrder(Bytes& cached, std::span<BootOptionRecord> options, bool& changed) {
  changed = false;
  const auto boot_order = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  if (!boot_order || boot_order->data.size() < 2) return Status::kSuccess;
  const uint16_t marker = FreeOptionNumber(options);
  const auto table = BbsTable();

  Bytes written;
  Bytes new_cache;
  Bytes disabled_paths;
  for (size_t at = 0; at + 1 < boot_order->data.size(); at += 2) {
    const uint16_t number = LoadUnaligned<uint16_t>(&boot_order->data[at]);
    const auto option =
        std::find_if(options.begin(), options.end(), [&](const BootOptionRecord& o) { return o.number == number; });
    if (option == options.end()) break;
    if (!option->is_legacy()) continue;
    const auto group = LegacyGroupAt(cached, option->group_offset);
    if (!group) break;
    const ByteView bytes = ByteView(cached).subspan(group->offset, group->size());
    const size_t start = written.size();
    AppendBytes(written, bytes);
    AppendBytes(new_cache, bytes);
    option->group_offset = static_cast<uint32_t>(start);

    // The option's devices that the group no longer lists are stored as disabled in the group's free slots.
    for (const uint16_t member : option->members) {
      bool listed = false;
      for (size_t i = 0; i < group->member_count(); ++i) listed |= group->member(cached, i) == member;
      if (listed) continue;
      for (size_t i = 0; i < group->member_count(); ++i) {
        uint8_t* slot = &written[start + kLegacyGroupHeaderSize + sizeof(uint16_t) * i];
        if (LoadUnaligned<uint16_t>(slot) != marker) continue;
        const uint16_t index = member & kBbsIndexMask;
        StoreUnaligned(slot, static_cast<uint16_t>(kDisabledBbsMark | index));
        if (index < table.size()) {
          if (const auto path = DevicePathOfHandle(BbsDeviceHandle(table[index]))) {
            AppendBytes(disabled_paths, path->bytes());
          }
        }
        break;
      }
    }
  }

  cached = std::move(new_cache);
  const auto stored = ReadVariable(u"LegacyDevOrder", kLegacyDevOrderGuid);
  changed = (stored ? stored->data : Bytes()) != written;
  const uint32_t attributes = stored && stored->attributes ? stored->attributes : kVariableNonVolatileAccess;
  // Writing no bytes deletes a variable.
  const Status status = written.empty() ? DeleteVariable(u"LegacyDevOrder", kLegacyDevOrderGuid)
                                        : WriteVariable(u"LegacyDevOrder", kLegacyDevOrderGuid, attributes, written);
  const Status disabled = disabled_paths.empty() ? DeleteVariable(u"DisabledDevs", kDisabledDevsGuid)
                                                 : WriteVariable(u"DisabledDevs", kDisabledDevsGuid,
                                                                 kDisabledDevsAttributes, disabled_paths);
  return IsError(status) ? status : disabled;
}

}  // namespace kova::engine
