#include "board/setup_timeout.h"

#include "board/log.h"
#include "platform/efi/guids.h"
#include "platform/event.h"
#include "platform/firmware.h"
#include "platform/variable.h"

namespace kova::board {
namespace {

// The board's copy of the timeout that the user saved.
constexpr efi::Guid kBoardSettingsGuid = {0x6B8E2F15, 0x3C4A, 0x4D71, {0x9E, 0x02, 0x5A, 0x1B, 0xC7, 0x38, 0xE4, 0x90}};
constexpr char16_t kKeptTimeout[] = u"KovaSetupTimeout";
constexpr char16_t kTimeout[] = u"Timeout";
// The browser's named event after a save of setup's settings.
constexpr efi::Guid kAfterSaveEventGuid = {
    0xD84BEFF0, 0x159A, 0x4B60, {0x9A, 0xB9, 0xAC, 0x5C, 0x47, 0x4B, 0xD3, 0xB1}};

ScopedEvent& SaveWatch() {
  static ScopedEvent event;
  return event;
}

void EFIAPI OnSettingsSaved(efi::Event, void*) { KeepSetupTimeout(); }

}  // namespace

Status RestoreSetupTimeout() {
  const auto kept = ReadVariable(kKeptTimeout, kBoardSettingsGuid);
  if (!kept || kept->data.size() != sizeof(uint16_t)) return DeleteVariable(kTimeout, efi::kGlobalVariableGuid);
  return WriteVariable(kTimeout, efi::kGlobalVariableGuid, kVariableNonVolatileAccess, kept->data);
}

void KeepSetupTimeout() {
  const auto timeout = ReadVariable(kTimeout, efi::kGlobalVariableGuid);
  if (!timeout || timeout->data.size() != sizeof(uint16_t)) {
    (void)DeleteVariable(kKeptTimeout, kBoardSettingsGuid);
    return;
  }
  (void)WriteVariable(kKeptTimeout, kBoardSettingsGuid, kVariableNonVolatileAccess, timeout->data);
  Log("setup timeout kept: %u s", LoadUnaligned<uint16_t>(timeout->data.data()));
}

Status WatchSetupTimeout() {
  auto event = ScopedEvent::Create(efi::kEvtNotifySignal, efi::kTplCallback, OnSettingsSaved, nullptr);
  if (!event) return event.status();
  void* registration = nullptr;
  KOVA_TRY(GetBootServices()->register_protocol_notify(&kAfterSaveEventGuid, event->get(), &registration));
  SaveWatch() = std::move(*event);
  return Status::kSuccess;
}

}  // namespace kova::board
