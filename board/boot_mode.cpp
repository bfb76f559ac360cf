#include "board/boot_mode.h"

#include <cstring>
#include <vector>

#include "board/fw_cfg.h"
#include "board/log.h"
#include "platform/efi/hob.h"
#include "platform/firmware.h"
#include "platform/hob_list.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

constexpr char kBootModeFile[] = "opt/kova/boot-mode";
constexpr char kCapsuleFile[] = "opt/kova/update-capsule";
// The board's own variables.
constexpr efi::Guid kBoardVariableGuid = {0x3C8E41D2, 0x7A55, 0x4B1F, {0x9E, 0x26, 0x5D, 0x0B, 0x71, 0xC4, 0x8A, 0x93}};
constexpr uint64_t kPageSize = 4096;

#pragma pack(push, 1)
struct CapsuleHob {
  efi::HobGenericHeader header;
  uint64_t base;
  uint64_t length;
};
#pragma pack(pop)
static_assert(sizeof(CapsuleHob) == 24);

Result<uint8_t*> AllocatePages(size_t size) {
  efi::PhysicalAddress address = 0;
  KOVA_TRY(GetBootServices()->allocate_pages(efi::AllocateType::kAnyPages, efi::MemoryType::kBootServicesData,
                                             (size + kPageSize - 1) / kPageSize, &address));
  return reinterpret_cast<uint8_t*>(address);
}

// The firmware's records up to its end record, each as long as its header says.
std::vector<uint8_t> FirmwareRecords() {
  const auto* first = static_cast<const uint8_t*>(FindConfigurationTable(efi::kHobListGuid));
  std::vector<uint8_t> records;
  if (first == nullptr) return records;
  for (size_t offset = 0; offset < HobList::kMaxSize;) {
    efi::HobGenericHeader header;
    std::memcpy(&header, first + offset, sizeof(header));
    if (header.hob_type == efi::hob_type::kEndOfHobList || header.hob_length < sizeof(header)) break;
    records.insert(records.end(), first + offset, first + offset + header.hob_length);
    offset += header.hob_length;
  }
  return records;
}

// The capsule, in memory that stays while boot services run.
Result<CapsuleHob> LoadCapsule() {
  const auto file = FwCfgFind(kCapsuleFile);
  if (!file) return Status::kNotFound;
  auto memory = AllocatePages(file->size);
  if (!memory) return memory.status();
  if (!FwCfgRead(*file, MutableByteView(*memory, file->size))) return Status::kDeviceError;
  return CapsuleHob{
      {efi::hob_type::kUefiCapsule, sizeof(CapsuleHob), 0}, reinterpret_cast<uintptr_t>(*memory), file->size};
}

}  // namespace

Status InstallUpdateBootMode() {
  if (!FwCfgPresent()) return Status::kNotStarted;
  const auto mode_file = FwCfgFind(kBootModeFile);
  if (!mode_file || mode_file->size < 1) return Status::kNotStarted;
  if (ReadVariableAs<uint8_t>(u"KovaBootModeGiven", kBoardVariableGuid)) return Status::kNotStarted;
  uint8_t mode = 0;
  Bytes mode_bytes(mode_file->size);
  if (!FwCfgRead(*mode_file, mode_bytes)) return Status::kDeviceError;
  mode = mode_bytes[0];

  std::vector<uint8_t> records = FirmwareRecords();
  if (records.size() < sizeof(efi::HobHandoffInfoTable)) return Status::kNotFound;
  efi::HobGenericHeader first;
  std::memcpy(&first, records.data(), sizeof(first));
  if (first.hob_type != efi::hob_type::kHandoff) return Status::kNotFound;
  if (mode == static_cast<uint8_t>(efi::BootMode::kOnFlashUpdate)) {
    const auto capsule = LoadCapsule();
    if (!capsule) return capsule.status();
    const auto* bytes = reinterpret_cast<const uint8_t*>(&*capsule);
    records.insert(records.end(), bytes, bytes + sizeof(CapsuleHob));
    Log("update capsule of %llu bytes handed over", static_cast<unsigned long long>(capsule->length));
  }
  const efi::HobGenericHeader end{efi::hob_type::kEndOfHobList, sizeof(efi::HobGenericHeader), 0};
  const auto* end_bytes = reinterpret_cast<const uint8_t*>(&end);
  records.insert(records.end(), end_bytes, end_bytes + sizeof(end));

  auto list = AllocatePages(records.size());
  if (!list) return list.status();
  std::memcpy(*list, records.data(), records.size());
  efi::HobHandoffInfoTable handoff;
  std::memcpy(&handoff, *list, sizeof(handoff));
  handoff.boot_mode = static_cast<efi::BootMode>(mode);
  handoff.end_of_hob_list = reinterpret_cast<uintptr_t>(*list) + records.size() - sizeof(end);
  std::memcpy(*list, &handoff, sizeof(handoff));
  KOVA_TRY(GetBootServices()->install_configuration_table(&efi::kHobListGuid, *list));
  (void)WriteVariableAs<uint8_t>(u"KovaBootModeGiven", kBoardVariableGuid,
                                 efi::kVariableNonVolatile | efi::kVariableBootServiceAccess, 1);
  Log("boot mode %02x handed over", mode);
  return Status::kSuccess;
}

}  // namespace kova::board
