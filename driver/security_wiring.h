#pragma once
// Connects the boot manager's option tables, deletions and BBS priorities to the engine's store, and the device
// paths' short texts to driver health.

namespace kova::driver {

void ConnectBootPagesAndSecurity();

}  // namespace kova::driver
