#pragma once
// Connects the boot manager's option tables, deletions and BBS priorities to the engine's store, and the
// disk-security side to the hooks that need it.

namespace kova::driver {

void ConnectBootPagesAndSecurity();

}  // namespace kova::driver
