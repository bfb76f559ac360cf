#pragma once
// The variable store, with the rules of the real firmware: attribute checks, the global variables' properties
// (read-only ones, sizes, well-formed load options), the size limits of the 4 MiB flash build, deletion by size 0
// and appends. A test can read and plant variables behind the rules, make writes fail, and simulate a reset.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/system_table.h"
#include "tests/firmware/faults.h"

namespace kova::test {

inline constexpr efi::Guid kGlobalVariableGuid = {
    0x8BE4DF61, 0x93CA, 0x11D2, {0xAA, 0x0D, 0x00, 0xE0, 0x98, 0x03, 0x2B, 0x8C}};

inline constexpr uint32_t kNvBsRt =
    efi::kVariableNonVolatile | efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;
inline constexpr uint32_t kBsRt = efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

class VariableStore {
 public:
  // Sizes are of the whole record (a 60-byte header, the name and the data), as the firmware counts them.
  struct Limits {
    uint64_t store_size = 262'044;
    uint64_t firmware_used = 11 * 1024;  // what the firmware's own variables take
    uint64_t max_variable = 33'792;
    uint64_t max_volatile_variable = 262'144;
    uint64_t volatile_store_size = 262'144;
  };
  static constexpr uint64_t kRecordHeader = 60;

  struct Variable {
    std::u16string name;
    efi::Guid guid;
    uint32_t attributes;
    Bytes data;
  };

  VariableStore();

  // The runtime services.
  Status Get(const efi::Char16* name, const efi::Guid* guid, uint32_t* attributes, uint64_t* size, void* data);
  Status GetNextName(uint64_t* name_size, efi::Char16* name, efi::Guid* guid);
  Status Set(const efi::Char16* name, const efi::Guid* guid, uint32_t attributes, uint64_t size, const void* data);
  Status QueryInfo(uint32_t attributes, uint64_t* maximum_storage, uint64_t* remaining_storage, uint64_t* maximum_size);

  // Behind the rules, for tests.
  std::optional<Bytes> Read(std::u16string_view name, const efi::Guid& guid = kGlobalVariableGuid) const;
  std::optional<uint32_t> AttributesOf(std::u16string_view name, const efi::Guid& guid = kGlobalVariableGuid) const;
  void Put(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data);
  void Put(std::u16string_view name, uint32_t attributes, ByteView data) {
    Put(name, kGlobalVariableGuid, attributes, data);
  }
  bool Remove(std::u16string_view name, const efi::Guid& guid = kGlobalVariableGuid);
  const std::vector<Variable>& all() const { return variables_; }
  // Every successful SetVariable, in order (deletions have empty data and attributes 0).
  const std::vector<Variable>& writes() const { return writes_; }

  // The next `count` writes that pass the rules fail with `status` and change nothing.
  void FailNextWrites(uint64_t count = 1, Status status = Status::kDeviceError);
  // Every write of this name fails with `status`, until cleared with kSuccess.
  void FailWritesOf(std::u16string_view name, Status status = Status::kDeviceError);
  // A name that refuses writes with EFI_WRITE_PROTECTED, like the firmware's locked variables.
  void Lock(std::u16string_view name, const efi::Guid& guid);
  // Writes that pass the rules also ask this switch.
  void SetFaults(FaultSwitch* faults) { faults_ = faults; }
  // Told of each successful write, as it is made (what the writer did just before it can be seen there).
  void SetWriteObserver(std::function<void(const Variable&)> observer) { observer_ = std::move(observer); }

  // Power cycle: non-volatile variables stay, volatile ones go.
  void Reset();
  // The firmware's own variables as OVMF sets them at boot (languages, the locked capability variables, Timeout).
  void LoadFirmwareDefaults();
  Limits& limits() { return limits_; }

 private:
  Variable* Find(std::u16string_view name, const efi::Guid& guid);
  const Variable* Find(std::u16string_view name, const efi::Guid& guid) const;
  // `variable` is one of variables_.
  void Erase(const Variable& variable);
  Status Check(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data,
               bool deleting) const;
  uint64_t Used(bool non_volatile) const;

  std::vector<Variable> variables_;
  std::vector<Variable> writes_;
  std::vector<std::pair<std::u16string, efi::Guid>> locked_;
  std::vector<std::pair<std::u16string, Status>> failing_names_;
  uint64_t failing_writes_ = 0;
  Status failing_status_ = Status::kDeviceError;
  Limits limits_;
  FaultSwitch* faults_ = nullptr;
  std::function<void(const Variable&)> observer_;
};

// A load option (Boot####, Driver####): attributes, the file path list and the description, then optional data.
Bytes MakeLoadOption(uint32_t attributes, std::u16string_view description, ByteView device_path,
                     ByteView optional_data = {});

}  // namespace kova::test
