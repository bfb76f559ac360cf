#include "post/dialogs/setup_state.h"

#include "engine/hooks/hooks.h"
#include "platform/firmware.h"
#include "platform/protocol.h"
#include "post/dialogs/engine_handlers.h"

namespace kova::post {
namespace {

Status EFIAPI PollKeys(uint8_t* enter_setup, uint32_t* boot_flow) {
  engine::RaiseHookPollPostKeys(nullptr, nullptr);
  const EngineHandlerSeams& seams = GetEngineHandlerSeams();
  const bool setup = seams.enter_setup_requested && seams.enter_setup_requested();
  const uint32_t flow = seams.pending_boot_flow ? seams.pending_boot_flow() : 0;
  if (enter_setup != nullptr) *enter_setup = setup ? 1 : 0;
  if (boot_flow != nullptr) *boot_flow = flow;
  return setup || flow != 0 ? Status::kSuccess : Status::kNotReady;
}

Status EFIAPI StopKeyTimer() {
  const EngineHandlerSeams& seams = GetEngineHandlerSeams();
  if (seams.stop_key_timer) seams.stop_key_timer();
  return Status::kSuccess;
}

Status EFIAPI FreezeDisks() {
  const EngineHandlerSeams& seams = GetEngineHandlerSeams();
  return seams.freeze_security_disks ? seams.freeze_security_disks() : Status::kSuccess;
}

SetupStateProtocol Protocol{&PollKeys, &StopKeyTimer, &FreezeDisks};
efi::Handle SetupStateHandle = nullptr;

}  // namespace

void InstallSetupStateProtocol() {
  if (SetupStateHandle == nullptr) (void)InstallProtocol(&SetupStateHandle, &Protocol);
  FindPasswordPolicy();
}

void UninstallSetupStateProtocol() {
  if (SetupStateHandle == nullptr) return;
  (void)GetBootServices()->uninstall_protocol_interface(SetupStateHandle, &SetupStateProtocol::kGuid, &Protocol);
  SetupStateHandle = nullptr;
}

}  // namespace kova::post
