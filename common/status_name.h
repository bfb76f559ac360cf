#pragma once
// The firmware's names of status values, as trace lines and "%r" print them.

#include <optional>
#include <string_view>

#include "common/status.h"

namespace kova {

// Empty for a value that has no name.
std::optional<std::string_view> StatusCodeName(Status status);

}  // namespace kova
