#include "platform/variable.h"

#include "platform/firmware.h"
#include "platform/hardware.h"

namespace kova {
namespace {

// Names go to the firmware zero-ended.
std::u16string Terminated(std::u16string_view name) { return std::u16string(name); }

// A firmware that keeps answering "too small" with a growing size is not followed for ever.
constexpr int kMaxSizeRetries = 4;

// More names than any variable store holds: a firmware that goes round in circles is stopped here.
constexpr size_t kMaxVariableCount = 1 << 16;

struct WriteTrace {
  int depth = 0;
  const char* what = nullptr;
};
WriteTrace Trace;

}  // namespace

Result<Variable> ReadVariable(std::u16string_view name, const efi::Guid& guid) {
  efi::RuntimeServices* runtime_services = GetRuntimeServices();
  if (!runtime_services) return Status::kNotReady;
  const std::u16string terminated = Terminated(name);
  Variable variable;
  uint64_t size = 0;
  for (int attempt = 0; attempt < kMaxSizeRetries; ++attempt) {
    variable.data.resize(size);
    const Status status = runtime_services->get_variable(terminated.c_str(), &guid, &variable.attributes, &size,
                                                         variable.data.empty() ? nullptr : variable.data.data());
    if (status == Status::kBufferTooSmall) continue;
    if (IsError(status)) return status;
    if (size > variable.data.size()) return Status::kDeviceError;
    variable.data.resize(size);
    return variable;
  }
  return Status::kBufferTooSmall;
}

Status WriteVariable(std::u16string_view name, const efi::Guid& guid, uint32_t attributes, ByteView data) {
  efi::RuntimeServices* runtime_services = GetRuntimeServices();
  if (!runtime_services) return Status::kNotReady;
  // A write of no data would delete the variable; that is DeleteVariable's job.
  if (data.empty() && (attributes & efi::kVariableAppendWrite) == 0) return Status::kInvalidParameter;
  const std::u16string terminated = Terminated(name);
  AnnounceVariableWrite(name);
  return runtime_services->set_variable(terminated.c_str(), &guid, attributes, data.size(), data.data());
}

Status DeleteVariable(std::u16string_view name, const efi::Guid& guid) {
  efi::RuntimeServices* runtime_services = GetRuntimeServices();
  if (!runtime_services) return Status::kNotReady;
  const std::u16string terminated = Terminated(name);
  AnnounceVariableWrite(name);
  const Status status = runtime_services->set_variable(terminated.c_str(), &guid, 0, 0, nullptr);
  return status == Status::kNotFound ? Status::kSuccess : status;
}

Result<std::vector<VariableName>> ListVariables() {
  efi::RuntimeServices* runtime_services = GetRuntimeServices();
  if (!runtime_services) return Status::kNotReady;
  std::vector<VariableName> names;
  std::u16string buffer(64, u'\0');  // starts as the empty name, which asks for the first variable
  efi::Guid guid{};
  for (;;) {
    uint64_t size = buffer.size() * sizeof(char16_t);
    Status status = runtime_services->get_next_variable_name(&size, buffer.data(), &guid);
    if (status == Status::kBufferTooSmall) {
      // The buffer must keep the previous name for the firmware to go on from it.
      const size_t needed = (size + 1) / sizeof(char16_t);
      if (needed <= buffer.size()) return Status::kDeviceError;
      buffer.resize(needed, u'\0');
      size = buffer.size() * sizeof(char16_t);
      status = runtime_services->get_next_variable_name(&size, buffer.data(), &guid);
    }
    if (status == Status::kNotFound) return names;
    if (IsError(status)) return status;
    const size_t length = std::u16string_view(buffer.data(), buffer.size()).find(u'\0');
    if (length == std::u16string_view::npos) return Status::kDeviceError;
    VariableName entry{std::u16string(buffer.data(), length), guid};
    // A firmware that repeats itself would otherwise keep this loop going.
    if ((!names.empty() && names.back() == entry) || names.size() >= kMaxVariableCount) return Status::kDeviceError;
    names.push_back(std::move(entry));
  }
}

VariableWriteTrace::VariableWriteTrace(const char* what) {
  if (Trace.depth++ == 0) Trace.what = what;
}

VariableWriteTrace::~VariableWriteTrace() { --Trace.depth; }

void AnnounceVariableWrite(std::u16string_view name) {
  if (Trace.depth == 0) return;
  std::string line = "kova-setup: ";
  line += Trace.what;
  line += " writes ";
  for (const char16_t c : name) line += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
  line += '\n';
  DebugLog(line);
}

}  // namespace kova
