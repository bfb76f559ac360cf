#include "board/status_code_log.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "board/log.h"
#include "platform/efi/status_code.h"
#include "platform/firmware.h"
#include "platform/hardware.h"
#include "platform/protocol.h"

namespace kova::board {
namespace {

using efi::StatusCodeRuntimeProtocol;

constexpr efi::Guid kStringDataGuid = {0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};
constexpr uint32_t kAsciiString = 0;
constexpr uint32_t kUnicodeString = 1;
constexpr size_t kMaxLine = 2048;

// The string payload: its kind, then a pointer to the text.
struct StringData {
  efi::StatusCodeData header;
  uint32_t string_type;
  const void* string;
};
static_assert(offsetof(StringData, string) == 24);

StatusCodeRuntimeProtocol* patched = nullptr;
decltype(StatusCodeRuntimeProtocol::report_status_code) firmware_report = nullptr;
efi::Event exit_event = nullptr;

void MirrorString(const efi::StatusCodeData& data) {
  if (data.header_size != sizeof(efi::StatusCodeData) || data.size < sizeof(StringData) - sizeof(data)) return;
  StringData string;
  memcpy(&string, &data, sizeof(string));
  if (string.string == nullptr) return;
  char line[kMaxLine];
  size_t length = 0;
  if (string.string_type == kAsciiString) {
    const auto* text = static_cast<const char*>(string.string);
    for (; length < kMaxLine - 1 && text[length] != 0; ++length) line[length] = text[length];
  } else if (string.string_type == kUnicodeString) {
    const auto* text = static_cast<const char16_t*>(string.string);
    for (; length < kMaxLine - 1 && text[length] != 0; ++length) {
      line[length] = text[length] < 0x80 ? static_cast<char>(text[length]) : '?';
    }
  } else {
    return;
  }
  DebugLog(std::string_view(line, length));
  if (length == 0 || line[length - 1] != '\n') DebugLog("\n");
}

Status EFIAPI Report(efi::StatusCodeType type, efi::StatusCodeValue value, uint32_t instance, const efi::Guid* caller,
                     const efi::StatusCodeData* data) {
  const efi::StatusCodeType kind = type & efi::kStatusCodeTypeMask;
  if (data != nullptr && data->type == kStringDataGuid) {
    MirrorString(*data);
  } else if (kind == efi::kErrorCode) {
    Log("status code: error %08x, value %08x", type, value);
  }
  return firmware_report(type, value, instance, caller, data);
}

void EFIAPI OnExitBootServices(efi::Event, void*) { RemoveStatusCodeLog(); }

}  // namespace

Status InstallStatusCodeLog() {
  if (patched != nullptr) return Status::kAlreadyStarted;
  auto* protocol = LocateProtocol<StatusCodeRuntimeProtocol>();
  if (protocol == nullptr || protocol->report_status_code == nullptr) return Status::kNotFound;
  if (exit_event == nullptr) {
    KOVA_TRY(GetBootServices()->create_event(efi::kEvtSignalExitBootServices, efi::kTplNotify, &OnExitBootServices,
                                             nullptr, &exit_event));
  }
  firmware_report = protocol->report_status_code;
  protocol->report_status_code = &Report;
  patched = protocol;
  return Status::kSuccess;
}

void RemoveStatusCodeLog() {
  if (patched == nullptr) return;
  if (patched->report_status_code == &Report) patched->report_status_code = firmware_report;
  patched = nullptr;
}

}  // namespace kova::board
