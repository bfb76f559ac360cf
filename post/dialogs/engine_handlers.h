#pragma once
// The engine's own handlers in the hook table: the setup-state interface that other drivers poll for the POST hot
// keys, the decision whether the power-on password is asked, the bookkeeping around the boot menu and a legacy
// boot, and the title and version lines of the driver's strings.

#include <cstdint>

#include "common/status.h"
#include "platform/board/platform_services.h"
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

// The platform's password policy record; the engine reads bytes 0 and 69.
inline constexpr efi::Guid kPasswordPolicyGuid = board::PasswordPolicyRecord::kGuid;
inline constexpr size_t kPasswordPolicySize = sizeof(board::PasswordPolicyRecord);

inline constexpr efi::Guid kCheckUserPasswordGuid = {
    0xEF08280A, 0xBC68, 0x491B, {0xAB, 0x3B, 0x59, 0x25, 0x62, 0xDA, 0xE5, 0x83}};
inline constexpr efi::Guid kBootManagerStateGuid = {
    0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
inline constexpr uint32_t kBbsPopupCalledValue = 0x55AA55AA;

// What the handlers need of the POST flow and the disk security; the driver connects them.
struct EngineHandlerSeams {
  uint64_t (*check_boot_password)() = nullptr;  // the power-on password check; its low byte is the result
  bool (*enter_setup_requested)() = nullptr;
  uint32_t (*pending_boot_flow)() = nullptr;
  void (*stop_key_timer)() = nullptr;
  Status (*freeze_security_disks)() = nullptr;
};
const EngineHandlerSeams& GetEngineHandlerSeams();
void SetEngineHandlerSeams(const EngineHandlerSeams& seams);

// Hook 0x05: installs the setup-state interface on a new handle and finds the password policy.
void InstallSetupStateProtocol();
// Takes it away again when the driver's start fails after the hook.
void UninstallSetupStateProtocol();
// Hook 0x02: the password check's result, or 0 when the policy leaves the check out.
uint64_t CheckUserPasswordHook();
// Hook 0x1C: notes that the boot menu ran, then boots its choice.
void MarkBbsPopupCalled();
// Hook 0x0A: forgets the last legacy boot.
void DeleteLastBootVariable();
// The title line (string 3) and the version line (string 4) in every language.
void UpdateTitleStrings();

// The interface, for tests and for the driver's own polls.
SetupStateProtocol& GetSetupStateProtocol();

}  // namespace kova::post
