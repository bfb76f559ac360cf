#pragma once
// Settings kept in another driver's varstore are read and written as configuration strings: through the HII
// Config Routing service for buffer stores, through the owning driver's Config Access for name/value stores.

#include <string>

#include "common/bytes.h"
#include "common/result.h"
#include "engine/tables/engine_tables.h"
#include "platform/efi/hii_config.h"

namespace kova::engine {

// The routing header of a variable: its GUID, its name and the device path of the driver that registered the
// variable's package list.
Result<std::u16string> GetVariableConfigHeader(const VariableRecord& record);

// Exactly `width` bytes of the varstore from `offset`; an answer that is malformed or shorter fails.
Result<Bytes> ReadVarstoreViaHii(const VariableRecord& record, uint16_t offset, uint16_t width);

// The whole value, routed to its driver; the driver's status is the result. The network driver's "UndiNVData"
// is never routed: its driver rebuilds it from the device.
Status WriteVariableThroughConfigRouting(const VariableRecord& record, ByteView data);

// A Config Access over plain UEFI variables (GUID and NAME of the request name the variable), for a driver whose
// forms keep their settings in variables of their own.
const efi::HiiConfigAccessProtocol& EngineConfigAccess();

// Writes a block into the browser's current copy of a variable while a driver callback runs.
Status SetBrowserData(ByteView block, const efi::Guid* variable_guid, const char16_t* variable_name);

// Copies a text into pool memory for a caller that frees it; null when memory runs out.
efi::Char16* PoolString(std::u16string_view text);

}  // namespace kova::engine
