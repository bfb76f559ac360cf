#pragma once
// The setup-state interface that other drivers poll for the POST hot keys: whether setup or a boot flow was asked
// for, the end of the hot-key timer, and the freezing of the security disks before a boot.

#include <cstdint>

#include "common/status.h"
#include "platform/efi/base.h"

namespace kova::post {

// {42544F90-B0C2-42F2-884D-2769AE6599C5}
struct SetupStateProtocol {
  static constexpr efi::Guid kGuid = {0x42544F90, 0xB0C2, 0x42F2, {0x88, 0x4D, 0x27, 0x69, 0xAE, 0x65, 0x99, 0xC5}};
  // EFI_SUCCESS when setup or a boot flow was asked for, EFI_NOT_READY otherwise.
  Status(EFIAPI* poll_keys)(uint8_t* enter_setup, uint32_t* boot_flow);
  Status(EFIAPI* stop_key_timer)();
  Status(EFIAPI* freeze_security_disks)();
};
static_assert(sizeof(SetupStateProtocol) == 24);

// Hook 0x05: installs the setup-state interface on a new handle and finds the password policy.
void InstallSetupStateProtocol();
// Takes it away again when the driver's start fails after the hook.
void UninstallSetupStateProtocol();

}  // namespace kova::post
