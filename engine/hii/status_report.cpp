#include "engine/hii/status_report.h"

#include "platform/protocol.h"

namespace kova::engine {

Status ReportStatusCodeValue(efi::StatusCodeType type, efi::StatusCodeValue value) {
  static efi::StatusCodeRuntimeProtocol* reporter = nullptr;
  if (reporter == nullptr) reporter = LocateProtocol<efi::StatusCodeRuntimeProtocol>();
  if (reporter == nullptr) return Status::kNotFound;
  return reporter->report_status_code(type, value, 0, nullptr, nullptr);
}

}  // namespace kova::engine
