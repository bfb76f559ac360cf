#pragma once
// The board's Driver Health provider. Its controller is the store of the board's settings: a "Setup" variable
// whose size differs from what the forms declare (left by another firmware build, or cut short) cannot be read by
// the forms, so the controller reports "Repair Required"; the repair removes it, and the engine builds the
// settings again from their defaults at the next start.

#include "platform/efi/base.h"

namespace kova::board {

inline constexpr efi::Guid kSettingsStorePathGuid = {
    0x6D1E4B27, 0x93A0, 0x4C58, {0xB7, 0x1F, 0x2A, 0x8C, 0x5E, 0x90, 0x3D, 0x61}};

Status InstallSettingsHealth();
void UninstallSettingsHealth();

// The controller: it carries the device path, Driver Health and the names.
efi::Handle SettingsStoreHandle();

}  // namespace kova::board
