#include "post/boot/boot_pages.h"

#include <algorithm>
#include <vector>

#include "common/wide_format.h"
#include "engine/store/legacy_dev_order.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/guids.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/boot/load_option.h"

namespace kova::post {
namespace {

namespace vi = engine::variable_index;

struct BootPagesState {
  std::vector<BootOptionRecord> deleted_boot;
  std::vector<BootOptionRecord> deleted_drivers;
  std::optional<uint16_t> selected_legacy;
  void (*message)(std::u16string_view title, std::u16string_view text) = nullptr;
};

BootPagesState& State() {
  static BootPagesState state;
  return state;
}

// The cached order without `number`: at most as many entries as there were options, and never more than the value
// holds; disabled slots take the table's new marker.
Bytes OrderWithout(uint32_t index, uint16_t number, size_t old_count, uint16_t old_marker, uint16_t new_marker) {
  const auto cached = engine::ReadVariableCachedFirst(index);
  std::vector<uint16_t> order = cached ? ParseOrder(*cached) : std::vector<uint16_t>{};
  if (order.size() > old_count) order.resize(old_count);
  std::erase(order, number);
  for (uint16_t& entry : order) {
    if (entry == old_marker) entry = new_marker;
  }
  return OrderBytes(order);
}

// Replaces a whole cached order; the engine's control path would treat it as one slot's write.
void SetCachedOrder(uint32_t index, Bytes value) {
  engine::VariableCache& cache = engine::GetVariableCache();
  if (cache.entries && index < cache.entries->size()) (*cache.entries)[index] = std::move(value);
}

Status DeleteOption(bool driver, uint16_t number) {
  BootOptionTables& tables = GetBootOptionTables();
  const auto options = driver ? tables.drivers() : tables.boot();
  BootOptionRecord* option = driver ? tables.FindDriver(number) : tables.FindBoot(number);
  if (option == nullptr || (!driver && option->is_legacy())) return Status::kNotFound;
  const size_t old_count = options.size();
  const uint16_t old_marker = driver ? tables.free_driver_number() : tables.free_boot_number();
  auto record = tables.Remove(driver, number);
  if (!record) return Status::kNotFound;
  (driver ? State().deleted_drivers : State().deleted_boot).push_back(std::move(*record));

  const uint16_t new_marker = driver ? tables.free_driver_number() : tables.free_boot_number();
  const uint32_t order_index = driver ? vi::kDriverOrder : vi::kBootOrder;
  SetCachedOrder(order_index, OrderWithout(order_index, number, old_count, old_marker, new_marker));
  Status counted;
  if (driver) {
    counted = engine::CacheSetBytesQuiet(vi::kDriverOptionCount, 0, BytesOf(static_cast<uint16_t>(old_count - 1)));
  } else {
    (void)engine::CacheSetBytesQuiet(vi::kBootOptionCount, 0, BytesOf(static_cast<uint16_t>(old_count - 1)));
    counted =
        engine::CacheSetBytesQuiet(vi::kBootMenuCount, 0, BytesOf(static_cast<uint16_t>(tables.CountBootEntries())));
  }
  if (IsOk(counted) && State().message != nullptr) {
    State().message(u"SUCCESS", driver ? u"Driver Deleted Successfully" : u"Boot Option Deleted Successfully");
  }
  return Status::kSuccess;
}

// The entries of the selected option's group, with where the group starts; nothing without a group.
struct SelectedGroup {
  engine::LegacyGroup group;
  std::vector<uint16_t> entries;
};
std::optional<SelectedGroup> GroupOfSelection(ByteView cached) {
  const auto number = State().selected_legacy;
  if (!number) return std::nullopt;
  const BootOptionRecord* option = GetBootOptionTables().FindBoot(*number);
  if (option == nullptr || !option->is_legacy()) return std::nullopt;
  const auto group = engine::LegacyGroupAt(cached, option->group_offset);
  if (!group) return std::nullopt;
  SelectedGroup selected{*group, {}};
  for (size_t i = 0; i < group->member_count(); ++i) selected.entries.push_back(group->member(cached, i));
  return selected;
}

std::optional<size_t> PositionIn(const SelectedGroup& selected, size_t offset) {
  const size_t first = selected.group.offset + 6;
  if (offset < first || (offset - first) % 2 != 0) return std::nullopt;
  const size_t position = (offset - first) / 2;
  if (position >= selected.entries.size()) return std::nullopt;
  return position;
}

}  // namespace

std::span<BootOptionRecord> BootOptionsForEngine() { return GetBootOptionTables().boot(); }
std::span<BootOptionRecord> DriverOptionsForEngine() { return GetBootOptionTables().drivers(); }

Status DeleteBootOption(uint16_t number) { return DeleteOption(false, number); }

Status DeleteDriverOption(uint16_t number) {
  if (GetBootOptionTables().drivers().empty()) return Status::kNotFound;
  return DeleteOption(true, number);
}

void DeleteRemovedOptionVariables() {
  BootPagesState& state = State();
  for (const BootOptionRecord& option : state.deleted_boot) {
    (void)DeleteVariable(FormatOptionName(OptionKind::kBoot, option.number), efi::kGlobalVariableGuid);
  }
  for (const BootOptionRecord& option : state.deleted_drivers) {
    (void)DeleteVariable(FormatOptionName(OptionKind::kDriver, option.number), efi::kGlobalVariableGuid);
  }
  state.deleted_boot.clear();
  state.deleted_drivers.clear();
}

void RestoreRemovedOptions() {
  BootPagesState& state = State();
  BootOptionTables& tables = GetBootOptionTables();
  for (BootOptionRecord& option : state.deleted_boot) tables.Restore(false, std::move(option));
  for (BootOptionRecord& option : state.deleted_drivers) tables.Restore(true, std::move(option));
  state.deleted_boot.clear();
  state.deleted_drivers.clear();
}

void SetBootPagesMessageBox(void (*show)(std::u16string_view title, std::u16string_view text)) {
  State().message = show;
}

void SelectLegacyGroup(uint16_t option_number) {
  State().selected_legacy = option_number;
  if (const auto members = ReselectLegacyGroup(option_number)) {
    (void)engine::CacheSetBytesQuiet(vi::kSelectedMemberCount, 0, BytesOf(*members));
  }
}

std::optional<uint16_t> SelectedLegacyOption() { return State().selected_legacy; }

std::optional<uint16_t> ReselectLegacyGroup(std::optional<uint16_t> option_number) {
  State().selected_legacy = option_number;
  if (!option_number) return std::nullopt;
  const BootOptionRecord* option = GetBootOptionTables().FindBoot(*option_number);
  if (option == nullptr) return std::nullopt;
  return static_cast<uint16_t>(option->members.size());
}

Result<Bytes> SetBbsPriority(ByteView cached, size_t offset, ByteView value) {
  if (value.size() < sizeof(uint16_t)) return Status::kInvalidParameter;
  Bytes result(cached.begin(), cached.end());
  auto selected = GroupOfSelection(cached);
  if (!selected) return result;  // no group: no change
  const auto position = PositionIn(*selected, offset);
  if (!position) return result;
  std::vector<uint16_t>& entries = selected->entries;
  const uint16_t marker = GetBootOptionTables().free_boot_number();
  const uint16_t chosen = LoadUnaligned<uint16_t>(value.data());
  const uint16_t current = entries[*position];
  if (chosen == current) return result;
  const auto holder = std::find(entries.begin(), entries.end(), chosen);
  if (chosen == marker) {
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(*position));
    entries.push_back(marker);
  } else if (current == marker) {
    if (holder != entries.end()) {
      entries.erase(holder);
      const auto first_free = std::find(entries.begin(), entries.end(), marker);
      entries.insert(first_free, chosen);
    } else {
      *std::find(entries.begin(), entries.end(), marker) = chosen;
    }
  } else if (holder != entries.end()) {
    *holder = current;
    entries[*position] = chosen;
  } else {
    // A device that is not enabled in the group takes the place of the one there.
    entries[*position] = chosen;
  }
  for (size_t i = 0; i < entries.size(); ++i) {
    StoreUnaligned(&result[selected->group.offset + 6 + 2 * i], entries[i]);
  }
  return result;
}

uint16_t MoveBbsPriority(ByteView cached, size_t offset, bool up) {
  const auto selected = GroupOfSelection(cached);
  if (!selected) return 0;
  const auto position = PositionIn(*selected, offset);
  if (!position) return 0;
  const std::vector<uint16_t>& entries = selected->entries;
  const uint16_t marker = GetBootOptionTables().free_boot_number();
  const uint16_t current = entries[*position];
  if (current == marker) return current;
  if (up) return *position == 0 ? entries[0] : entries[*position - 1];
  if (*position + 1 < entries.size() && entries[*position + 1] != marker) return entries[*position + 1];
  return current;
}

}  // namespace kova::post
