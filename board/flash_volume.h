#pragma once
// The board's flash chip: a memory window (BAR 2 of the PCI function 1AF4:1110) whose contents begin with the
// firmware volume of the board's drivers.

#include <optional>

#include "common/bytes.h"

namespace kova::board {

// The volume copied out of the chip into page-aligned memory that stays allocated (the firmware reads its drivers
// from there); empty when there is no chip or it holds no volume.
std::optional<MutableByteView> ReadFlashVolume();

}  // namespace kova::board
