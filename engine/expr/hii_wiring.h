#pragma once
// Connects the callback flow and the record conditions to the HII database and the drivers' Config Access
// protocols; the driver calls this once the HII protocols are located.

#include "common/bytes.h"
#include "common/status.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_config.h"

namespace kova::engine {

// Finds the Config Access protocol of the driver that registered the package list: the status of the search.
Status FindConfigAccess(HiiHandleValue handle);
// The Config Access callback of the driver that registered the package list.
Status CallConfigAccess(HiiHandleValue handle, efi::BrowserAction action, uint16_t question_id, uint8_t type,
                        MutableByteView value, efi::BrowserActionRequest* request);

void ConnectExpressionsToHii();

}  // namespace kova::engine
