#include "platform/hob_list.h"

#include "common/bytes.h"
#include "platform/firmware.h"

namespace kova {

std::optional<HobList> HobList::FromFirmware() {
  const void* first = FindConfigurationTable(efi::kHobListGuid);
  if (!first) return std::nullopt;
  return HobList(first, kMaxSize);
}

HobList::HobList(const void* first, size_t max_size) : first_(static_cast<const uint8_t*>(first)), size_(max_size) {
  if (!first_ || size_ < sizeof(efi::HobHandoffInfoTable)) {
    size_ = 0;
    return;
  }
  const auto handoff = LoadUnaligned<efi::HobHandoffInfoTable>(first_);
  if (handoff.header.hob_type != efi::hob_type::kHandoff) return;
  // The hand-off header names the address of the end record; the list ends with that record.
  const uint64_t start = reinterpret_cast<uintptr_t>(first_);
  if (handoff.end_of_hob_list >= start && handoff.end_of_hob_list - start < size_) {
    size_ = static_cast<size_t>(handoff.end_of_hob_list - start) + sizeof(efi::HobGenericHeader);
  }
}

const efi::HobGenericHeader* HobList::At(size_t offset) const {
  if (offset > size_ || size_ - offset < sizeof(efi::HobGenericHeader)) return nullptr;
  const auto header = LoadUnaligned<efi::HobGenericHeader>(first_ + offset);
  if (header.hob_type == efi::hob_type::kEndOfHobList) return nullptr;
  if (header.hob_length < sizeof(efi::HobGenericHeader) || header.hob_length > size_ - offset) return nullptr;
  return reinterpret_cast<const efi::HobGenericHeader*>(first_ + offset);
}

std::optional<efi::BootMode> HobList::BootMode() const {
  const efi::HobGenericHeader* first = At(0);
  if (!first || first->hob_type != efi::hob_type::kHandoff || first->hob_length < sizeof(efi::HobHandoffInfoTable)) {
    return std::nullopt;
  }
  return LoadUnaligned<efi::HobHandoffInfoTable>(first).boot_mode;
}

const efi::HobGenericHeader* HobList::Next(uint16_t type, const efi::HobGenericHeader* after) const {
  size_t offset = 0;
  if (after) {
    const auto* position = reinterpret_cast<const uint8_t*>(after);
    if (position < first_ || static_cast<size_t>(position - first_) >= size_) return nullptr;
    offset = static_cast<size_t>(position - first_) + after->hob_length;
  }
  while (const efi::HobGenericHeader* record = At(offset)) {
    if (record->hob_type == type) return record;
    offset += record->hob_length;
  }
  return nullptr;
}

const efi::HobGuidType* HobList::FindGuid(const efi::Guid& name) const {
  for (const efi::HobGenericHeader* record = Next(efi::hob_type::kGuidExtension); record;
       record = Next(efi::hob_type::kGuidExtension, record)) {
    if (record->hob_length < sizeof(efi::HobGuidType)) continue;
    const auto* guid_record = reinterpret_cast<const efi::HobGuidType*>(record);
    if (guid_record->name == name) return guid_record;
  }
  return nullptr;
}

std::optional<efi::BootMode> GetBootMode() {
  const auto list = HobList::FromFirmware();
  return list ? list->BootMode() : std::nullopt;
}

}  // namespace kova
