#pragma once
// The disk-security service over the machine's fixed drives: each gets a user and a master password, an attempt
// count and a freeze, as a drive with the ATA security feature set keeps them. A drive starts without passwords;
// a test locks it by handing the machine the file "opt/kova/locked-disk" (the user password on the first line,
// the master password on the second), or on the host by passing the same two passwords.

#include <optional>
#include <string_view>

#include "common/status.h"

namespace kova::board {

struct DiskLock {
  std::string_view user;
  std::string_view master;  // empty: the drive's master password is its factory one, which is not offered
};

// Installs the service on every fixed whole disk, locked with `lock` when given (else with the machine's file);
// EFI_NOT_FOUND when there is no such disk.
Status InstallDiskSecurity(std::optional<DiskLock> lock = std::nullopt);
// Takes the services off again (for the host tests).
void RemoveDiskSecurity();

}  // namespace kova::board
