#include "post/boot/boot_options.h"

#include <algorithm>

#include "common/byte_reader.h"
#include "common/wide_format.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/variable_cache.h"
#include "platform/device_path.h"
#include "platform/efi/block_io.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "platform/variable.h"
#include "post/boot/boot_hot_keys.h"
#include "post/boot/disk_handles.h"
#include "post/boot/legacy_groups.h"
#include "post/boot/load_option.h"

namespace kova::post {
namespace {

namespace dp = efi::device_path;

// The board's BBS node that names a legacy disk.
constexpr uint8_t kBbsLegacyDisk = 0x09;
constexpr uint32_t kOrderAttributes = kVariableNonVolatileAccess;
constexpr uint32_t kBootTimeAttributes = efi::kVariableBootServiceAccess;

// An empty list is no variable at all.
Status WriteOrder(std::u16string_view name, const std::vector<uint16_t>& order) {
  if (order.empty()) return DeleteVariable(name, efi::kGlobalVariableGuid);
  return WriteVariable(name, efi::kGlobalVariableGuid, kOrderAttributes, OrderBytes(order));
}

void WriteCount(std::u16string_view name, const efi::Guid& guid, size_t count) {
  WriteVariableAs(name, guid, kBootTimeAttributes, static_cast<uint16_t>(count));
}

uint16_t FreeNumber(std::span<const BootOptionRecord> options) {
  uint16_t number = 0xFFFF;
  while (std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.number == number; })) --number;
  return number;
}

std::vector<uint16_t> StoredOrder(std::u16string_view name) {
  auto stored = ReadVariable(name, efi::kGlobalVariableGuid);
  return stored ? ParseOrder(stored->data) : std::vector<uint16_t>{};
}

BootOptionRecord* Find(std::vector<BootOptionRecord>& table, uint16_t number) {
  for (BootOptionRecord& r : table) {
    if (r.number == number) return &r;
  }
  return nullptr;
}

// The nodes after which a path names a disk: ATAPI, USB, SATA, NVMe, and the platform's legacy disk node.
bool IsDiskNode(const DevicePathNode& node) {
  if (node.type == dp::kTypeMessaging) {
    return node.sub_type == dp::kMessagingAtapi || node.sub_type == dp::kMessagingUsb ||
           node.sub_type == dp::kMessagingSata || node.sub_type == dp::kMessagingNvme;
  }
  return node.type == dp::kTypeBbs && node.sub_type == kBbsLegacyDisk;
}

}  // namespace

BootOptionTables& GetBootOptionTables() {
  static BootOptionTables tables;
  return tables;
}

std::u16string GetDiskSizeSuffix(ByteView device_path) {
  ByteReader reader(device_path);
  auto path = DevicePath::Read(reader);
  if (!path) return {};
  bool names_disk = false;
  for (const DevicePathNode node : *path) names_disk = names_disk || IsDiskNode(node);
  efi::BootServices* bs = GetBootServices();
  if (!names_disk || bs == nullptr) return {};
  efi::DevicePathProtocol* remaining = path->get_mutable();
  efi::Handle handle = nullptr;
  if (bs->locate_device_path(&efi::BlockIoProtocol::kGuid, &remaining, &handle) != Status::kSuccess) return {};
  auto* block_io = HandleProtocol<efi::BlockIoProtocol>(FindWholeDiskHandle(handle));
  if (block_io == nullptr || block_io->media == nullptr || !block_io->media->media_present ||
      block_io->media->block_size == 0xFFFF) {
    return {};
  }
  const uint64_t megabytes = (uint64_t{block_io->media->block_size} * (block_io->media->last_block + 1)) >> 20;
  return Sprintf(u" (%dMB) ", static_cast<int>(megabytes));
}

void BootOptionTables::Clear() {
  boot_.clear();
  drivers_.clear();
  free_boot_number_ = 0xFFFF;
  free_driver_number_ = 0xFFFF;
}

void BootOptionTables::SetForTest(std::vector<BootOptionRecord> boot, std::vector<BootOptionRecord> drivers) {
  boot_ = std::move(boot);
  drivers_ = std::move(drivers);
  free_boot_number_ = FreeNumber(boot_);
  free_driver_number_ = FreeNumber(drivers_);
}

void BootOptionTables::ReadOption(std::u16string_view variable, uint16_t number, bool driver) {
  std::vector<BootOptionRecord>& table = driver ? drivers_ : boot_;
  if (Find(table, number) != nullptr) return;  // one record for each number, whatever the name's letter case
  auto value = ReadVariable(variable, efi::kGlobalVariableGuid);
  if (!value) return;
  std::optional<LoadOption> option = ParseLoadOption(value->data);
  if (!option) return;  // malformed: skipped

  BootOptionRecord record;
  record.number = number;
  record.attributes = option->attributes;
  record.name = std::move(option->description);
  record.device_path = std::move(option->file_paths);
  record.optional_data = std::move(option->optional_data);
  if (!driver) {
    if (const std::u16string size = GetDiskSizeSuffix(record.device_path); !size.empty()) {
      while (!record.name.empty() && record.name.back() == u' ') record.name.pop_back();
      record.name += size;
    }
  }
  table.push_back(std::move(record));
}

Status BootOptionTables::Enumerate() {
  Clear();
  GetBootHotKeyTable().Clear();
  const auto flow = ReadVariableAs<uint32_t>(u"BootFlow", kBootFlowGuid);
  if (flow && *flow == kBootFlowSingleOption) {
    const std::vector<uint16_t> order = StoredOrder(u"BootOrder");
    if (!order.empty()) ReadOption(FormatOptionName(OptionKind::kBoot, order[0]), order[0], false);
    free_boot_number_ = FreeNumber(boot_);
    free_driver_number_ = FreeNumber(drivers_);
    return Status::kSuccess;
  }

  auto names = ListVariables();
  if (names) {
    for (const VariableName& v : *names) {
      if (v.guid != efi::kGlobalVariableGuid) continue;
      const auto option = ParseOptionName(v.name);
      if (!option) continue;
      if (option->kind == OptionKind::kKey) {
        GetBootHotKeyTable().Collect(v.name);
      } else {
        ReadOption(v.name, option->number, option->kind == OptionKind::kDriver);
      }
    }
  }
  free_boot_number_ = FreeNumber(boot_);
  free_driver_number_ = FreeNumber(drivers_);
  boot_.shrink_to_fit();
  drivers_.shrink_to_fit();
  KOVA_TRY(RebuildBootOrder());
  return RebuildDriverOrder();
}

std::optional<BootOptionRecord> BootOptionTables::Remove(bool driver, uint16_t number) {
  std::vector<BootOptionRecord>& table = driver ? drivers_ : boot_;
  const auto found = std::find_if(table.begin(), table.end(), [&](const auto& r) { return r.number == number; });
  if (found == table.end()) return std::nullopt;
  BootOptionRecord record = std::move(*found);
  table.erase(found);
  (driver ? free_driver_number_ : free_boot_number_) = FreeNumber(table);
  return record;
}

void BootOptionTables::Restore(bool driver, BootOptionRecord record) {
  std::vector<BootOptionRecord>& table = driver ? drivers_ : boot_;
  if (Find(table, record.number) != nullptr) return;
  table.push_back(std::move(record));
  (driver ? free_driver_number_ : free_boot_number_) = FreeNumber(table);
}

BootOptionRecord* BootOptionTables::FindBoot(uint16_t number) { return Find(boot_, number); }
BootOptionRecord* BootOptionTables::FindDriver(uint16_t number) { return Find(drivers_, number); }

std::vector<uint16_t> RebuiltOrder(std::span<const uint16_t> stored, std::span<const BootOptionRecord> options) {
  std::vector<uint16_t> order;
  const auto listed = [&](uint16_t n) { return std::find(order.begin(), order.end(), n) != order.end(); };
  const auto find = [&](uint16_t n) -> const BootOptionRecord* {
    for (const BootOptionRecord& r : options) {
      if (r.number == n) return &r;
    }
    return nullptr;
  };
  for (const uint16_t n : stored) {
    const BootOptionRecord* option = find(n);
    if (option != nullptr && option->active() && !listed(n)) order.push_back(n);
  }
  for (const BootOptionRecord& r : options) {
    if (r.active() && !listed(r.number)) order.push_back(r.number);
  }
  for (const BootOptionRecord& r : options) {
    if (!r.active() && !listed(r.number)) order.push_back(r.number);
  }
  return order;
}

Status BootOptionTables::RebuildBootOrder() {
  const std::vector<uint16_t> order = RebuiltOrder(StoredOrder(u"BootOrder"), boot_);
  KOVA_TRY(WriteOrder(u"BootOrder", order));
  BuildLegacyDevOrder();
  engine::CacheRefreshEntry(engine::variable_index::kBootOrder);
  engine::CacheRefreshEntry(engine::variable_index::kLegacyDevOrder);
  WriteCount(u"BootManager", kBootManagerGuid, boot_.size());
  WriteCount(u"BootNowCount", kBootNowCountGuid, CountBootEntries());
  return Status::kSuccess;
}

Status BootOptionTables::RebuildDriverOrder() {
  const std::vector<uint16_t> order = RebuiltOrder(StoredOrder(u"DriverOrder"), drivers_);
  KOVA_TRY(WriteOrder(u"DriverOrder", order));
  WriteCount(u"DriverManager", kDriverManagerGuid, drivers_.size());
  engine::CacheRefreshEntry(engine::variable_index::kDriverOrder);
  return Status::kSuccess;
}

Status BootOptionTables::BuildLegacyDevOrder() {
  size_t groups = 0;
  if (const auto table = engine::BbsTable(); !table.empty()) groups = BuildLegacyGroups(boot_, table);
  WriteCount(u"LegacyDev", engine::kLegacyDevOrderGuid, groups);
  WriteCount(u"LegacyGroup", engine::kLegacyDevOrderGuid, 0);
  return Status::kSuccess;
}

size_t BootOptionTables::CountBootEntries() const {
  size_t count = 0;
  for (const BootOptionRecord& r : boot_) count += r.is_legacy() ? r.members.size() : 1;
  return count;
}

std::optional<std::u16string> BootOptionTables::NameOf(const BootOptionRecord& option) const {
  if (!option.is_legacy()) return option.name;
  if (option.members.empty()) return std::nullopt;
  if (option.members[0] == free_boot_number_) return u"Disabled in BBS Order";
  return option.member_names.empty() ? option.name : option.member_names[0];
}

std::vector<const BootOptionRecord*> BootOptionTables::BootMenuOptions(bool in_boot_order) const {
  std::vector<uint16_t> numbers;
  if (in_boot_order) {
    const auto cached = engine::ReadVariableCachedFirst(engine::variable_index::kBootOrder);
    numbers = cached ? ParseOrder(*cached) : StoredOrder(u"BootOrder");
    const auto marker = std::find(numbers.begin(), numbers.end(), free_boot_number_);
    if (marker != numbers.end()) {
      numbers.erase(marker, numbers.end());
      for (const BootOptionRecord& r : boot_) {
        if (std::find(numbers.begin(), numbers.end(), r.number) == numbers.end()) numbers.push_back(r.number);
      }
    }
  } else {
    for (const BootOptionRecord& r : boot_) numbers.push_back(r.number);
  }
  std::vector<const BootOptionRecord*> options;
  for (const uint16_t number : numbers) {
    const auto option = std::find_if(boot_.begin(), boot_.end(), [&](const auto& r) { return r.number == number; });
    if (option == boot_.end()) break;  // a number without an option ends the walk
    options.push_back(&*option);
  }
  return options;
}

std::optional<std::u16string> BootOptionTables::BootOptionNameAt(size_t n, bool in_boot_order) const {
  size_t entry = 0;
  for (const BootOptionRecord* option : BootMenuOptions(in_boot_order)) {
    const size_t covers = option->is_legacy() ? option->members.size() : 1;
    if (n < entry + covers) {
      if (!option->is_legacy()) return option->name;
      const size_t member = n - entry;
      return member < option->member_names.size() ? option->member_names[member] : option->name;
    }
    entry += covers;
  }
  return std::nullopt;
}

}  // namespace kova::post
