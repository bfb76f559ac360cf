#pragma once
// Copies a downloaded file to the root of every USB drive on the board's own USB controllers.

#include <string_view>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::update {

// `name` is a checked plain file name with its leading "\". A file of that name ends up holding exactly `data`.
// Returns the status of the last file operation; drives that fail are traced and skipped.
Status CopyFileToUsb(ByteView data, std::u16string_view name);

}  // namespace kova::update
