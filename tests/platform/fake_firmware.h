#pragma once
// A small stand-in for the boot and runtime services, enough for the platform owners' own tests: pool memory with
// a failure switch and a record of what was freed, a handle list, and an ordered variable store.

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "common/bytes.h"
#include "platform/efi/system_table.h"
#include "platform/firmware.h"

namespace kova::test {

class FakeFirmware {
 public:
  struct StoredVariable {
    Bytes data;
    uint32_t attributes = 0;
  };
  using VariableKey = std::pair<std::u16string, std::vector<uint8_t>>;

  FakeFirmware() {
    current_ = this;
    boot_services_.allocate_pool = AllocatePool;
    boot_services_.free_pool = FreePool;
    boot_services_.locate_handle_buffer = LocateHandleBuffer;
    runtime_services_.get_variable = GetVariable;
    runtime_services_.set_variable = SetVariable;
    runtime_services_.get_next_variable_name = GetNextVariableName;
    system_table_.boot_services = &boot_services_;
    system_table_.runtime_services = &runtime_services_;
    SetFirmware(reinterpret_cast<efi::Handle>(0x1000), &system_table_);
  }
  ~FakeFirmware() {
    SetFirmware(nullptr, nullptr);
    current_ = nullptr;
  }

  static VariableKey Key(std::u16string_view name, const efi::Guid& guid) {
    const ByteView bytes = BytesOf(guid);
    return {std::u16string(name), std::vector<uint8_t>(bytes.begin(), bytes.end())};
  }

  // Pool.
  bool fail_allocations = false;
  int live_allocations = 0;
  std::vector<Bytes> freed_contents;  // the bytes of each buffer as it came back

  // Handles that LocateHandleBuffer returns for any protocol.
  std::vector<efi::Handle> handles;

  // Variables, in name order.
  std::map<VariableKey, StoredVariable> variables;
  // Grows a variable by a byte after each of the next `growths` "too small" answers, as if someone wrote it meanwhile.
  int growths = 0;
  // GetNextVariableName answers with the first name again and again.
  bool repeat_first_name = false;

 private:
  static void* Allocate(size_t size) {
    // The size sits in front so that the contents can be recorded when the buffer is freed.
    auto* block = static_cast<uint64_t*>(std::malloc(size + sizeof(uint64_t)));
    block[0] = size;
    return block + 1;
  }

  static Status EFIAPI AllocatePool(efi::MemoryType, uint64_t size, void** buffer) {
    if (current_->fail_allocations) return Status::kOutOfResources;
    *buffer = Allocate(size);
    ++current_->live_allocations;
    return Status::kSuccess;
  }

  static Status EFIAPI FreePool(void* buffer) {
    auto* block = static_cast<uint64_t*>(buffer) - 1;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    current_->freed_contents.emplace_back(bytes, bytes + block[0]);
    std::free(block);
    --current_->live_allocations;
    return Status::kSuccess;
  }

  static Status EFIAPI LocateHandleBuffer(efi::LocateSearchType, const efi::Guid*, void*, uint64_t* count,
                                          efi::Handle** buffer) {
    if (current_->handles.empty()) return Status::kNotFound;
    void* memory = nullptr;
    AllocatePool(efi::MemoryType::kBootServicesData, current_->handles.size() * sizeof(efi::Handle), &memory);
    std::memcpy(memory, current_->handles.data(), current_->handles.size() * sizeof(efi::Handle));
    *count = current_->handles.size();
    *buffer = static_cast<efi::Handle*>(memory);
    return Status::kSuccess;
  }

  static Status EFIAPI GetVariable(const char16_t* name, const efi::Guid* guid, uint32_t* attributes, uint64_t* size,
                                   void* data) {
    const auto found = current_->variables.find(Key(name, *guid));
    if (found == current_->variables.end()) return Status::kNotFound;
    StoredVariable& variable = found->second;
    if (*size < variable.data.size()) {
      *size = variable.data.size();
      if (current_->growths > 0) {
        --current_->growths;
        variable.data.push_back(0xEE);
      }
      return Status::kBufferTooSmall;
    }
    *size = variable.data.size();
    std::memcpy(data, variable.data.data(), variable.data.size());
    if (attributes) *attributes = variable.attributes;
    return Status::kSuccess;
  }

  static Status EFIAPI SetVariable(const char16_t* name, const efi::Guid* guid, uint32_t attributes, uint64_t size,
                                   const void* data) {
    const VariableKey key = Key(name, *guid);
    if (size == 0) return current_->variables.erase(key) ? Status::kSuccess : Status::kNotFound;
    const auto* bytes = static_cast<const uint8_t*>(data);
    current_->variables[key] = {Bytes(bytes, bytes + size), attributes};
    return Status::kSuccess;
  }

  static Status EFIAPI GetNextVariableName(uint64_t* size, char16_t* name, efi::Guid* guid) {
    auto& variables = current_->variables;
    auto next = variables.begin();
    if (name[0] != u'\0' && !current_->repeat_first_name) next = variables.upper_bound(Key(name, *guid));
    if (next == variables.end()) return Status::kNotFound;
    const std::u16string& next_name = next->first.first;
    const uint64_t needed = (next_name.size() + 1) * sizeof(char16_t);
    if (*size < needed) {
      *size = needed;
      return Status::kBufferTooSmall;
    }
    std::memcpy(name, next_name.c_str(), needed);
    std::memcpy(guid, next->first.second.data(), sizeof(efi::Guid));
    *size = needed;
    return Status::kSuccess;
  }

  static inline FakeFirmware* current_ = nullptr;

  efi::BootServices boot_services_{};
  efi::RuntimeServices runtime_services_{};
  efi::SystemTable system_table_{};
};

}  // namespace kova::test
