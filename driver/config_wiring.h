#pragma once
// Connects the variable cache to the configuration routing (for variables that other drivers keep) and the form
// browser to the cache (for the drivers that read and change the browser's copy during a callback).

namespace kova::driver {

void ConnectConfigRouting();

}  // namespace kova::driver
