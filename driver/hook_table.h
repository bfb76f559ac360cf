#pragma once
// The board's hook table: which routines run at each hook of the engine and the POST flow.

#include <span>

#include "engine/hooks/hooks.h"

namespace kova::driver {

std::span<const engine::HookRow> BoardHookTable();

}  // namespace kova::driver
