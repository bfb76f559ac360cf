#pragma once
// The firmware build's defaults images: the standard and manufacturing values of the board's settings, in the
// variable-store record format, which setup reads from "StdDefaults" and "MfgDefaults" when it loads defaults.
// They are rebuilt with every firmware build, so the board publishes them afresh at each start as volatile
// variables and no image of an older build can outlive an update.

#include <optional>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::board {

Status PublishDefaultsImages();

// The standard default of one variable in the build's image, or nothing when the image has none.
std::optional<Bytes> StandardDefaultOf(std::u16string_view name, const efi::Guid& guid);
// Writes the standard defaults of the board's fan settings ("Breeze", "BreezeConfig") where the store has none,
// so that a new machine's fans follow the board's rising curves from the first start.
Status SeedFanSettings();

}  // namespace kova::board
