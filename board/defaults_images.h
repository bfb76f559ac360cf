#pragma once
// The firmware build's defaults images: the standard and manufacturing values of the board's settings, in the
// variable-store record format, which setup reads from "StdDefaults" and "MfgDefaults" when it loads defaults.
// They are rebuilt with every firmware build, so the board publishes them afresh at each start as volatile
// variables and no image of an older build can outlive an update.

#include "common/status.h"

namespace kova::board {

Status PublishDefaultsImages();

}  // namespace kova::board
