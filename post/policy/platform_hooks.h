#pragma once
// The board's policies that the engine knows nothing of, run as handlers of the numbered hooks: the CSM choice of
// the setup, the legacy tables and shadow memory of a legacy boot, the retries of a legacy group, a recovery boot
// loader, platform notifications around boot, a reset that another driver asked for, counters and flags in NVRAM.
// The processor and platform tests that other parts use are in platform_probes.h, the large-screen logo's black
// frame in large_screen_logo.h.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/shadow_ram.h"

namespace kova::post {

// POST logo stage.
void ResetRequestHook();
void SignalConInReadyEvent();
// Before boot.
void ReloadSetupVariable();
Status PlatformBeforeBootNotify();
// The POST key poll.
void NotifyPlatformKeyPoll(efi::Event event, void* context);
// Around a legacy boot.
void ClearLegacyShadowRegion();
void LegacyBootCurrentHook();
// Around an EFI boot.
Status PrepareLegacyTables();
Status PlatformBeforeLaunchNotify();
Status FindRecoveryBootLoader();
Status PlatformAfterLaunchNotify();
// After a save; before the reset that ends setup.
void IncrementUpdateCounter();
void CmosClearFlagHook();
void ReadAmdSetupOn870F00();
// The setup's forms are ready; its services start.
void MarkCpuSetupVar800F00();
void MarkCpuSetupVar810F00();
void MarkCpuSetupVar870F00();
void ApplyCsmVgaPolicy();

// The CSM choice that a save writes, applied to the cached "Setup" (at least 452 bytes) and "SecureBootSetup";
// true when the default order variables must go (the CSM was off when setup started and is on now).
bool ApplyCsmPolicy(MutableByteView setup, std::optional<uint8_t> secure_boot_wanted, bool force_csm,
                    uint8_t csm_at_setup_start);

// "EFI\<directory>\Boot\bootmgfw.efi"; nothing for an empty name, one too long, or one that leaves its directory.
std::optional<std::u16string> RecoveryLoaderPath(std::u16string_view directory);

// Opens (true) or closes the shadow region E0000 to FFFFF for writes, in pairs on the boot processor.
using ::kova::SetShadowRamWritable;

// The placement that the EFI boot hook recorded; forgotten by the next legacy boot.
struct LegacyTablePlacement {
  uint32_t address = 0;
  uint32_t size = 0;
};
std::optional<LegacyTablePlacement> LastLegacyTablePlacement();
void ResetPlatformHooksState();

}  // namespace kova::post
