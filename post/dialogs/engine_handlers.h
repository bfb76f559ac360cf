#pragma once
// The engine's own handlers in the hook table: the decision whether the power-on password is asked, the bookkeeping
// around the boot menu and a legacy boot, and the title and version lines of the driver's strings. The setup-state
// interface, which hook 0x05 installs, is in setup_state.h.

#include <cstdint>

#include "common/status.h"
#include "platform/board/platform_services.h"
#include "platform/efi/base.h"

namespace kova::post {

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

// Reads the platform's password policy, which the password decision follows (with hook 0x05).
void FindPasswordPolicy();
// Hook 0x02: the password check's result, or 0 when the policy leaves the check out.
uint64_t CheckUserPasswordHook();
// Hook 0x1C: notes that the boot menu ran, then boots its choice.
void MarkBbsPopupCalled();
// Hook 0x0A: forgets the last legacy boot.
void DeleteLastBootVariable();
// The title line (string 3) and the version line (string 4) in every language.
void UpdateTitleStrings();

}  // namespace kova::post
