#pragma once
// Connecting the machine's devices to their drivers.

namespace kova::board {

// Every handle, recursively, so that consoles, displays, disks and USB devices appear.
void ConnectAllControllers();

}  // namespace kova::board
