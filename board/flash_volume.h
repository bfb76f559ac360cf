#pragma once
// The board's flash chip: a memory window (BAR 2 of the PCI function 1AF4:1110) whose contents begin with the
// firmware volume of the board's drivers.

#include <optional>

#include "common/bytes.h"
#include "platform/efi/pci_io.h"

namespace kova::board {

inline constexpr uint8_t kFlashBar = 2;

// The chip's PCI function, or null when the machine has none.
efi::PciIoProtocol* FindFlashChip();
// The size of the chip's window, from the BAR's resource descriptor; 0 when the firmware does not say.
uint64_t FlashWindowSize(efi::PciIoProtocol* chip);

// The volume copied out of the chip into page-aligned memory that stays allocated (the firmware reads its drivers
// from there); empty when there is no chip or it holds no volume.
std::optional<MutableByteView> ReadFlashVolume();

}  // namespace kova::board
