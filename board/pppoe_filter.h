#pragma once
// The board's network-interface filter for PPPoE. While the updater's PPPoE client says that its session carries IP
// (the `KovaPppoeData` record), the filter sits between MNP and every network interface: IPv4 leaves in session
// frames and arrives out of them, ARP requests are answered in the concentrator's name, packets stay within the
// session's 1492 bytes, and the client's own discovery and PPP control frames pass as they are.

#include "common/status.h"

namespace kova::board {

// Filters every network interface there is and every one that comes later.
Status InstallPppoeFilter();

}  // namespace kova::board
