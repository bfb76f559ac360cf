#pragma once
// Connects the variable cache to the engine's start and clean-up, and to a text-mode front end that shows it.

namespace kova::driver {

void ConnectVariableCache();

}  // namespace kova::driver
