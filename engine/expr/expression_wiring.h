#pragma once
// Connects the save, discard and defaults of the variable cache to the conditions and the drivers' callbacks.

namespace kova::engine {

// A true no-submit-if refuses a save (after showing its message); interactive questions tell their drivers about
// defaults and discards.
void ConnectStoreToExpressions();

}  // namespace kova::engine
