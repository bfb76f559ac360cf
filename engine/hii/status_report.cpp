#include "engine/hii/status_report.h"

#include "platform/firmware.h"
#include "platform/protocol.h"

namespace kova::engine {

Status ReportStatusCodeValue(efi::StatusCodeType type, efi::StatusCodeValue value) {
  static FirmwarePointer<efi::StatusCodeRuntimeProtocol> located;
  efi::StatusCodeRuntimeProtocol* reporter =
      located.Get([] { return LocateProtocol<efi::StatusCodeRuntimeProtocol>(); });
  if (reporter == nullptr) return Status::kNotFound;
  return reporter->report_status_code(type, value, 0, nullptr, nullptr);
}

}  // namespace kova::engine
