// Sends the network client's trace lines to the platform's status-code reporting as ASCII string data.

#include <cstring>

#include "platform/efi/status_code.h"
#include "platform/protocol.h"
#include "update/net/net_trace.h"

namespace kova::update {
namespace {

constexpr efi::Guid kStringDataGuid = {0x92D11080, 0x496F, 0x4D95, {0xBE, 0x7E, 0x03, 0x74, 0x88, 0x38, 0x2B, 0x0A}};
constexpr uint32_t kAsciiString = 0;

struct StringData {
  efi::StatusCodeData header;
  uint32_t string_type;
  const char* ascii;
};
static_assert(offsetof(StringData, ascii) == 24);

efi::StatusCodeRuntimeProtocol* Reporter = nullptr;

void ReportLine(std::string_view line) {
  if (Reporter == nullptr) return;
  char text[kTraceBufferSize];
  const size_t length = line.size() < sizeof(text) - 1 ? line.size() : sizeof(text) - 1;
  std::memcpy(text, line.data(), length);
  text[length] = 0;
  StringData data{{sizeof(efi::StatusCodeData), sizeof(StringData) - sizeof(efi::StatusCodeData), kStringDataGuid},
                  kAsciiString,
                  text};
  Reporter->report_status_code(efi::kDebugCode, efi::kSoftware, 0, nullptr, &data.header);
}

}  // namespace

// Called once the boot services are there; without the protocol the trace goes nowhere.
void StartFirmwareTrace() {
  Reporter = LocateProtocol<efi::StatusCodeRuntimeProtocol>();
  if (Reporter != nullptr) SetNetTraceSink(ReportLine);
}

}  // namespace kova::update
