#pragma once
// The machine's firmware configuration interface: named files that the host hands to the guest. Small reads go
// through the data port; whole files by DMA where the device offers it.

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/bytes.h"

namespace kova::board {

struct FwCfgFile {
  uint16_t selector;
  uint32_t size;
};

// False when the machine has no such interface.
bool FwCfgPresent();

std::optional<FwCfgFile> FwCfgFind(std::string_view name);

// Reads the whole file into the start of `out`; false when `out` is smaller than the file or the transfer failed.
bool FwCfgRead(const FwCfgFile& file, MutableByteView out);

}  // namespace kova::board
