#pragma once
// Connects the variable cache to the engine's start and clean-up.

namespace kova::driver {

void ConnectVariableCache();

}  // namespace kova::driver
