#pragma once
// The small platform services that the board's policy handlers call around boot: recovery, launch and key-poll
// notifications, a reset that another driver asks for, the placement of legacy tables in the shadow region, and the
// password policy (the platform's status bytes are in board_information.h). Each is optional: a handler that finds
// none does nothing, and without a password policy the power-on password is asked.

#include <cstddef>
#include <cstdint>

#include "platform/efi/base.h"

namespace kova::board {

inline constexpr size_t kRecoveryDirectoryChars = 64;

// What the recovery service says: whether to boot a recovery loader, and the directory under "EFI\" it lies in.
struct RecoveryRecord {
  uint8_t requested;  // 1: boot the recovery loader
  char16_t directory[kRecoveryDirectoryChars];
};

struct PlatformRecoveryProtocol {
  static constexpr efi::Guid kGuid = {0x473A2909, 0xED0E, 0x4A61, {0x87, 0x92, 0xDC, 0x33, 0x83, 0xC8, 0xC0, 0x1A}};

  void* reserved;
  Status(EFIAPI* before_boot)(PlatformRecoveryProtocol* self);
  bool(EFIAPI* recovery_allowed)(PlatformRecoveryProtocol* self);
  Status(EFIAPI* get_recovery_record)(PlatformRecoveryProtocol* self, RecoveryRecord* record);
};

struct PlatformLaunchProtocol {
  static constexpr efi::Guid kGuid = {0xA33319B5, 0x8EE1, 0x45E0, {0x8C, 0x9F, 0x80, 0x9F, 0x5B, 0x09, 0x02, 0xCC}};

  Status(EFIAPI* before_launch)(PlatformLaunchProtocol* self);
  Status(EFIAPI* after_launch)(PlatformLaunchProtocol* self);
};

struct PlatformKeyPollProtocol {
  static constexpr efi::Guid kGuid = {0xC7D5F90C, 0x142D, 0x4378, {0x9C, 0xEA, 0x50, 0x99, 0x9C, 0x88, 0x39, 0x13}};

  void* reserved;
  Status(EFIAPI* key_poll)(PlatformKeyPollProtocol* self, uint64_t argument);
};

// Set by another driver when it wants the machine reset; the POST logo stage takes it.
struct ResetRequest {
  static constexpr efi::Guid kGuid = {0x6CECD5BB, 0x28B5, 0x479A, {0x95, 0x32, 0x69, 0x9B, 0x9A, 0x09, 0x12, 0xDE}};

  uint8_t requested;
  uint8_t reset_type;  // 0 cold
};
static_assert(sizeof(ResetRequest) == 2);

// Where a table was copied in the legacy region.
struct LegacyPlacement {
  uint32_t address;
  uint32_t size;
};

struct LegacyPlacementProtocol {
  static constexpr efi::Guid kGuid = {0x01FA319E, 0xC36C, 0x4F19, {0x9D, 0x9D, 0xD0, 0x29, 0x0D, 0xBE, 0xE9, 0x28}};

  void* reserved;
  // Copies `size` bytes into the legacy region at `alignment`; where they went, when `placed` is given.
  Status(EFIAPI* place)(LegacyPlacementProtocol* self, const void* data, uint64_t size, uint64_t alignment,
                        LegacyPlacement* placed);
};

// When the user password is asked: the driver reads the two bytes below; the bytes between are the platform's.
struct PasswordPolicyRecord {
  static constexpr efi::Guid kGuid = {0x0302CB4F, 0xAF05, 0x4A16, {0x99, 0xA9, 0x31, 0xAD, 0xCF, 0x87, 0x08, 0x90}};

  uint8_t setup_only;  // nonzero: asked on entering setup, not at power-on (unless `at_power_on` is 1)
  uint8_t platform[68];
  uint8_t at_power_on;  // 1: asked at power-on whatever `setup_only` says
};
static_assert(sizeof(PasswordPolicyRecord) == 70 && offsetof(PasswordPolicyRecord, at_power_on) == 69);

}  // namespace kova::board
