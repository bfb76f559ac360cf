#pragma once
// Firmware variables by name and vendor GUID: read (with attributes), write, delete and enumerate.

#include <string>
#include <string_view>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/system_table.h"

namespace kova {

// Non-volatile, reachable at boot time and at run time: what settings are stored with.
inline constexpr uint32_t kVariableNonVolatileAccess =
    efi::kVariableNonVolatile | efi::kVariableBootServiceAccess | efi::kVariableRuntimeAccess;

struct Variable {
  Bytes data;
  uint32_t attributes = 0;
};

// kNotFound when the variable does not exist.
Result<Variable> ReadVariable(std::u16string_view name, const efi::Guid& guid);

// A variable that holds exactly one T; kBadBufferSize when its size differs.
template <typename T>
Result<T> ReadVariableAs(std::u16string_view name, const efi::Guid& guid) {
  static_assert(std::is_trivially_copyable_v<T>);
  auto variable = ReadVariable(name, guid);
  if (!variable) return variable.status();
  if (variable->data.size() != sizeof(T)) return Status::kBadBufferSize;
  return LoadUnaligned<T>(variable->data.data());
}

Status WriteVariable(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data);

template <typename T>
Status WriteVariableAs(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, const T& value) {
  return WriteVariable(name, guid, attributes, BytesOf(value));
}

// Deleting a variable that does not exist succeeds.
Status DeleteVariable(std::u16string_view name, const efi::Guid& guid);

struct VariableName {
  std::u16string name;
  efi::Guid guid;

  friend bool operator==(const VariableName&, const VariableName&) = default;
};

// Every variable's name, in the firmware's order.
Result<std::vector<VariableName>> ListVariables();

// While one lives, each write and deletion of a variable is announced on the debug log just before it is made
// ("kova-setup: save writes Setup"), so that what a power cut in the middle of a save finds can be told. They nest;
// `what` of the outermost names the lines.
class VariableWriteTrace {
 public:
  explicit VariableWriteTrace(const char* what);
  ~VariableWriteTrace();
  VariableWriteTrace(const VariableWriteTrace&) = delete;
  VariableWriteTrace& operator=(const VariableWriteTrace&) = delete;
};

// Announces a write that another driver makes for us (a setting routed to its owner), when a trace is on.
void AnnounceVariableWrite(std::u16string_view name);

}  // namespace kova
