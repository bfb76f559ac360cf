#pragma once
// A Legacy BIOS for the machine's drives, as a board with a compatibility module has one: a BBS table with an entry
// for each drive, one legacy boot option for each kind of device with its group in "LegacyDevOrder", and a
// LegacyBoot that records what it is asked to boot and fails (the machine has no BIOS to hand over to). It is off
// unless a test hands the machine the file "opt/kova/legacy-devices"; on the host a test installs it itself.

#include <cstdint>
#include <vector>

#include "common/bytes.h"
#include "common/status.h"

namespace kova::board {

// Installs the service, and the options and groups when the variables do not hold them yet; EFI_NOT_FOUND when
// there are no drives. Without `force`, only when the machine's file asks for it.
Status InstallLegacyBios(bool force = false);
void RemoveLegacyBios();

// What LegacyBoot was given, one entry for each call: the device type of the BBS node.
const std::vector<uint16_t>& LegacyBootCalls();

}  // namespace kova::board
