#include "post/boot/legacy_groups.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "common/byte_reader.h"
#include "engine/hii/hii_protocols.h"
#include "engine/hii/hii_strings.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/named_event.h"
#include "kova/string_ids.h"
#include "platform/device_path.h"
#include "platform/efi/guids.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/device_names.h"
#include "post/boot/load_option.h"

namespace kova::post {
namespace {

constexpr uint16_t kDisabledBit = 0xFF00;
constexpr uint32_t kEmbeddedNetwork = 6;
constexpr size_t kMaxMemberName = 50;

// The type's text from the driver's strings; nothing for a type without one.
std::optional<std::u16string> TypeText(uint32_t type) {
  uint16_t id = 0;
  switch (type) {
    case 1:
      id = strings::kTypeFdd;
      break;
    case 2:
      id = strings::kTypeHdd;
      break;
    case 3:
      id = strings::kTypeCdDvd;
      break;
    case 5:
      id = strings::kTypeUsb;
      break;
    case 6:
      id = strings::kTypeEmbeddedNetwork;
      break;
    case 0x80:
      id = strings::kTypeBev;
      break;
    default:
      return std::nullopt;
  }
  return engine::FetchHiiString(engine::GetOwnHiiHandle(), id);
}

// The IDE information of the Legacy BIOS, by which a drive of a BBS entry is told to be a SATA drive.
std::span<const efi::HddInfo> HddInformation() {
  auto* legacy = LocateProtocol<efi::LegacyBiosProtocol>();
  if (legacy == nullptr) return {};
  uint16_t hdd_count = 0;
  efi::HddInfo* hdd_info = nullptr;
  uint16_t bbs_count = 0;
  efi::BbsTableEntry* table = nullptr;
  if (IsError(legacy->get_bbs_info(legacy, &hdd_count, &hdd_info, &bbs_count, &table)) || hdd_info == nullptr)
    return {};
  return {hdd_info, hdd_count};
}

// A device is disabled by the user when "DisabledDevs" lists its path; a device without a path counts as listed.
bool IsDeviceInDisabledDevs(efi::Handle device, const Bytes* disabled) {
  const auto path = DevicePathOfHandle(device);
  if (!path) return true;
  if (disabled == nullptr) return false;
  ByteReader reader(*disabled);
  while (!reader.empty()) {
    const auto listed = DevicePath::Read(reader);
    if (!listed) break;
    if (listed->size() == path->size() &&
        std::memcmp(listed->bytes().data(), path->bytes().data(), path->size()) == 0) {
      return true;
    }
  }
  return false;
}

std::u16string MemberName(const efi::BbsTableEntry& entry, uint16_t bbs_index, uint32_t type,
                          std::span<const efi::HddInfo> hdd_info) {
  std::u16string name;
  if (entry.desc_string_segment != 0 || entry.desc_string_offset != 0) {
    // The description lies in the legacy BIOS's own memory below 1 MiB.
    const auto* text =
        reinterpret_cast<const char*>(uintptr_t{entry.desc_string_segment} * 16 + entry.desc_string_offset);
    for (size_t i = 0; i < kMaxMemberName && text[i] != 0; ++i) name.push_back(static_cast<uint8_t>(text[i]));
    return name;
  }
  // Without one: the device's name by its connection and the kind of device.
  const auto device = GetDeviceNameFromPath(engine::BbsDeviceHandle(entry), bbs_index, hdd_info);
  return device.value_or(u"Unknown") + u" " + TypeText(type).value_or(u"Unknown");
}

}  // namespace

uint16_t BbsDeviceType(const engine::BootOptionRecord& option) {
  if (!option.is_legacy() || option.device_path.size() < 6) return 0;
  return LoadUnaligned<uint16_t>(&option.device_path[4]);
}

bool IsBbsEntryOfOption(const engine::BootOptionRecord& option, uint32_t group_type, efi::Handle device) {
  ByteReader reader(option.device_path);
  const auto first = DevicePath::Read(reader);
  if (!first || reader.empty()) return true;  // a lone BBS path
  const auto second = DevicePath::Read(reader);
  const auto path = DevicePathOfHandle(device);
  if (!path) return true;
  if (second && second->size() == path->size() &&
      std::memcmp(second->bytes().data(), path->bytes().data(), path->size()) == 0) {
    return true;
  }
  // Different paths: accepted when the device path's first byte equals either device type.
  const uint8_t first_byte = path->bytes()[0];
  return first_byte == group_type || first_byte == BbsDeviceType(option);
}

size_t BuildLegacyGroups(std::vector<engine::BootOptionRecord>& boot, std::span<const efi::BbsTableEntry> table) {
  auto stored = ReadVariable(u"LegacyDevOrder", engine::kLegacyDevOrderGuid);
  auto order = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  if (!stored || !order) return 0;
  Bytes old = stored->data;
  std::vector<engine::LegacyGroup> groups = engine::LegacyGroups(old);
  size_t walked = 0;
  for (const auto& g : groups) walked += g.size();
  if (walked != old.size()) return 0;  // a group that does not fit: nothing is rewritten
  const auto disabled = ReadVariable(u"DisabledDevs", engine::kDisabledDevsGuid);
  const Bytes* disabled_paths = disabled ? &disabled->data : nullptr;
  const std::span<const efi::HddInfo> hdd_info = HddInformation();

  std::vector<bool> consumed(groups.size(), false);
  std::vector<uint16_t> new_order;
  Bytes new_value;
  size_t count = 0;
  for (const uint16_t number : ParseOrder(order->data)) {
    auto option = std::find_if(boot.begin(), boot.end(), [&](const auto& r) { return r.number == number; });
    if (option == boot.end()) continue;
    if (!option->is_legacy()) {
      new_order.push_back(number);
      continue;
    }
    const uint16_t type = BbsDeviceType(*option);
    std::optional<size_t> match;
    for (size_t g = 0; g < groups.size() && !match; ++g) {
      if (consumed[g] || groups[g].length < 4 || groups[g].device_type != type) continue;
      const uint8_t first_index = groups[g].member(old, 0) & 0xFF;
      const efi::Handle device = first_index < table.size() ? engine::BbsDeviceHandle(table[first_index]) : nullptr;
      if (IsBbsEntryOfOption(*option, groups[g].device_type, device)) match = g;
    }
    if (!match) continue;
    const engine::LegacyGroup& group = groups[*match];
    consumed[*match] = true;
    new_order.push_back(number);
    ++count;

    std::vector<uint16_t> entries;
    for (size_t i = 0; i < group.member_count(); ++i) {
      uint16_t entry = group.member(old, i);
      const uint8_t index = entry & 0xFF;
      if (entry >= kDisabledBit && index < table.size() &&
          (group.device_type == kEmbeddedNetwork ||
           !IsDeviceInDisabledDevs(engine::BbsDeviceHandle(table[index]), disabled_paths))) {
        entry = index;
      }
      if (index < table.size()) entries.push_back(entry);  // indices past the table are skipped
    }
    std::stable_partition(entries.begin(), entries.end(), [](uint16_t e) { return e < kDisabledBit; });

    option->group_offset = static_cast<uint32_t>(new_value.size());
    AppendBytes(new_value, group.device_type);
    AppendBytes(new_value, static_cast<uint16_t>(2 + 2 * entries.size()));
    option->members.clear();
    option->member_names.clear();
    for (const uint16_t entry : entries) {
      AppendBytes(new_value, entry);
      option->members.push_back(entry & 0xFF);
      option->member_names.push_back(MemberName(table[entry & 0xFF], entry & 0xFF, group.device_type, hdd_info));
    }
  }
  WriteVariable(u"LegacyDevOrder", engine::kLegacyDevOrderGuid, stored->attributes, new_value);
  WriteVariable(u"BootOrder", efi::kGlobalVariableGuid, kVariableNonVolatileAccess, OrderBytes(new_order));
  return count;
}

Result<Bytes> SortLegacyGroupsByBootOrder(ByteView image, std::span<engine::BootOptionRecord> boot) {
  const std::vector<engine::LegacyGroup> groups = engine::LegacyGroups(image);
  size_t walked = 0;
  for (const auto& g : groups) walked += g.size();
  if (walked != image.size()) return Status::kInvalidParameter;

  const auto stored = ReadVariable(u"LegacyDevOrder", engine::kLegacyDevOrderGuid);
  const auto order = ReadVariable(u"BootOrder", efi::kGlobalVariableGuid);
  Bytes sorted;
  std::vector<bool> taken(groups.size(), false);
  Status status = Status::kSuccess;
  for (const uint16_t number : order ? ParseOrder(order->data) : std::vector<uint16_t>{}) {
    auto option = std::find_if(boot.begin(), boot.end(), [&](const auto& r) { return r.number == number; });
    if (option == boot.end()) {
      status = Status::kNotFound;
      break;
    }
    if (!option->is_legacy() || option->members.empty()) continue;
    const uint16_t type = BbsDeviceType(*option);
    for (size_t g = 0; g < groups.size(); ++g) {
      const engine::LegacyGroup& group = groups[g];
      if (taken[g] || group.device_type != type) continue;
      bool holds = false;
      for (size_t i = 0; i < group.member_count() && !holds; ++i) {
        holds = (group.member(image, i) & 0xFF) == option->members.front();
      }
      if (!holds) continue;
      taken[g] = true;
      option->group_offset = static_cast<uint32_t>(sorted.size());
      AppendBytes(sorted, image.subspan(group.offset, group.size()));
      break;
    }
  }
  sorted.resize(image.size(), 0);
  if (!stored || stored->data != sorted) engine::SignalNamedEvent(engine::kBootOrderChangedEventGuid);
  if (IsError(status)) return status;
  return sorted;
}

}  // namespace kova::post
