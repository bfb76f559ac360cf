#pragma once
// Progress and error codes of the setup session, the boot password prompt, disk security and image launch, sent
// to whoever records them on this board.

#include "common/status.h"
#include "platform/efi/status_code.h"

namespace kova::engine {

// Through Status Code Runtime (instance 0, no caller, no data), located on first use and kept; EFI_NOT_FOUND while
// the board offers none.
Status ReportStatusCodeValue(efi::StatusCodeType type, efi::StatusCodeValue value);

}  // namespace kova::engine
