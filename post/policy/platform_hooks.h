#pragma once
// The board's policies that the engine knows nothing of, run as handlers of the numbered hooks: the CSM choice of
// the setup, the legacy tables and shadow memory of a legacy boot, the retries of a legacy group, a recovery boot
// loader, platform notifications around boot, a reset that another driver asked for, counters and flags in NVRAM;
// and the small processor and platform tests that other parts use.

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
// On a screen of 3840 x 2160 (either bound) a black image of the large-screen logo's size is drawn first, unless
// the board turned it off ("SIBoardItemControl" byte 7). The POST graphics supply the drawing (centred, as the
// logo stage draws); without it nothing is drawn.
void ShowLargeScreenLogo();
void SetLargeScreenLogoDrawer(Status (*draw)(ByteView bmp));
// The large-screen logo's BMP with its pixels blacked out; nothing when the file is missing or shorter than a
// BMP header.
std::optional<Bytes> BlackLargeScreenLogo();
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

// 1 to 5 for the socket processors this board knows, 255 for any other.
uint8_t GetCpuGeneration();
bool IsCpuModel800F8();
// A SATA or NVMe controller that is not the chipset's own.
bool IsAddOnStorageController(ByteView device_path);
// The platform status byte's low nibble and top bit; both 0, and the service's absence returned, without it.
Status ReadPlatformStatusByte(uint8_t& low_nibble, bool& top_bit);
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
