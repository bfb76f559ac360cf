#pragma once
// The POST side's handlers of the engine's hooks: the logo and setup prompt, the two password checks, the
// driver-init handler with the OS indications, the key and click decoders, the hot-key poll, the colour scheme, the
// page fix-ups made when setup starts, the flash-update reset, the switch from the logo to the POST text screen and
// the 500 ms hot-key timer.

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes.h"
#include "common/engine_action.h"
#include "common/status.h"
#include "engine/hooks/hook_records.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "platform/efi/system_table.h"

namespace kova::post {

// Hook 0x01.
void DrawPostLogoAndPrompt();
void DrawPostLogoLargeScreen();
// Hook 0x02: the power-on check; the low byte is 1 when a prompt granted access. A zero level halts the machine.
uint64_t CheckBootPassword();
// Hook 0x03: the second password, asked before setup when no prompt has decided yet.
void CheckSecondPasswordHook();
// Hook 0x05.
void InitTextModeAndOsIndications();
Status ProcessOsIndications();
// Hook 0x07.
EngineAction MapKeyToAction(engine::KeyRecord& key);
EngineAction MapKeyToActionOf(const engine::KeyRecord& key);
// Hook 0x08, also the notify function of the POST key timers.
void PollPostHotkeys(efi::Event event, void* context);
// Hook 0x0B.
void StopPostTimer();
// Hook 0x15.
uint64_t GetDefaultColors(engine::ColorScheme& colors);
// Hook 0x1B.
void ShowPostBootMenu();
// Hook 0x1D.
void RunLoadDefaults(const engine::CacheEntries& defaults_copy, std::optional<engine::Confirmation> confirmation);
// Hook 0x1F.
EngineAction MapClickToAction(const engine::ClickRecord* click);
// Hook 0x20.
void FlashUpdateBootModeReset();
// Hook 0x22.
void FixupFormsForBootFlow();

// The POST text screen in place of the logo.
void SwitchToPostTextScreen();
// The 500 ms hot-key poll, started at the end of the POST screen's start.
void StartPostKeyTimer();

// An OEM hot-key callback: given the key, it may claim it and hand back the routine of its boot flow.
using OemHotKeyCallback = bool (*)(char16_t character, uint16_t scan_code, uint32_t shift_state,
                                   Status (**routine)(const struct BootFlowRecord& record));
bool CheckOemHotkeyCallbacks(const engine::KeyRecord& key);

// The timeout of the setup wait in tenths of a second, from engine variable 2's seconds; 0xFFFF is endless and 0
// no wait.
inline constexpr uint32_t kEndlessWait = 0xFFFF;
uint32_t TimeoutTenths(uint16_t seconds);

// Halts in a key-wait loop, for ever.
[[noreturn]] void HaltForWrongPassword();

}  // namespace kova::post
