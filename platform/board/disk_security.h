#pragma once
// The platform's disk-security service: one instance on the handle of each drive that has the ATA security feature
// set. The setup browser reads a drive's state, unlocks it at power-on, sets and clears its passwords from setup
// and freezes it before an operating system starts. The board supplies it over its storage driver; a board that
// ports the driver supplies the same table over its own.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

// A drive password as the drive takes it: ASCII, zero-padded to this many bytes (a terminator may follow).
inline constexpr size_t kDiskPasswordBytes = 32;
// The model text that the service keeps for its drive: ASCII, blank-padded, with a terminator after it.
inline constexpr size_t kDiskModelChars = 40;

// Which of the drive's two passwords an operation means.
enum class DiskPassword : uint8_t { kUser = 0, kMaster = 1 };

// The security status: word 128 of the drive's IDENTIFY data.
namespace disk_status {
inline constexpr uint16_t kSupported = 1 << 0;
inline constexpr uint16_t kEnabled = 1 << 1;
inline constexpr uint16_t kLocked = 1 << 2;
inline constexpr uint16_t kFrozen = 1 << 3;
inline constexpr uint16_t kAttemptsExpired = 1 << 4;
}  // namespace disk_status

// Which passwords the drive holds.
namespace disk_password_flags {
inline constexpr uint32_t kMasterSet = 1u << 16;
inline constexpr uint32_t kUserSet = 1u << 17;
}  // namespace disk_password_flags

// How the drive is attached: an AHCI drive also has Disk Info, whose channel is the drive's port.
enum class DiskBus : uint32_t { kIde = 0, kAhci = 1, kNvme = 2 };

struct DiskSecurityProtocol {
  static constexpr efi::Guid kGuid = {0xF4F63529, 0x281E, 0x4040, {0xA3, 0x13, 0xC1, 0xD6, 0x76, 0x63, 0x84, 0xBE}};

  Status(EFIAPI* get_status)(DiskSecurityProtocol* self, uint16_t* status);
  // `password` is kDiskPasswordBytes long; revision 0 is the master password revision a drive keeps by default.
  Status(EFIAPI* set_password)(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password,
                               uint16_t revision);
  // EFI_ACCESS_DENIED for a wrong password (which counts an attempt), EFI_SECURITY_VIOLATION once the attempts
  // are used up or the drive is frozen.
  Status(EFIAPI* unlock)(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password);
  // Removes the user password (and with it the security), given the user or the master password.
  Status(EFIAPI* disable_password)(DiskSecurityProtocol* self, DiskPassword which, const uint8_t* password);
  // Refuses every security command until the drive is powered off.
  Status(EFIAPI* freeze_lock)(DiskSecurityProtocol* self);
  void* reserved;  // the drive's erase, which the browser does not use
  Status(EFIAPI* get_password_flags)(DiskSecurityProtocol* self, uint32_t* flags);

  // The drive's model text (kDiskModelChars and a terminator); the browser trims its trailing blanks in place.
  char* model;
  DiskBus bus;
  uint32_t reserved2;
  // Set by the browser when it takes the drive into its table: where it keeps the number of drives and the table.
  const uint32_t* browser_disk_count;
  void* const* browser_disk_table;
};
static_assert(offsetof(DiskSecurityProtocol, get_password_flags) == 48);
static_assert(offsetof(DiskSecurityProtocol, model) == 56);
static_assert(offsetof(DiskSecurityProtocol, bus) == 64);
static_assert(offsetof(DiskSecurityProtocol, browser_disk_count) == 72);
static_assert(offsetof(DiskSecurityProtocol, browser_disk_table) == 80);
static_assert(sizeof(DiskSecurityProtocol) == 88);

}  // namespace kova::board
