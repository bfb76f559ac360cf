#pragma once
// What the engine offers the POST flow and the graphical front end around the boot screen: entering graphical
// setup, the once-only work before the first boot, the display mode chosen from the monitor's EDID, bilinear scaling
// of logo pixels, raw sections of firmware volumes and the security messages of a refused image. The boot graphics
// table's state is in boot_logo_table.h. Key shift states are compared by MatchShiftState (common/shift_state.h).

#include <cstdint>
#include <optional>
#include <span>

#include "common/bytes.h"
#include "common/result.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/hii_package.h"
#include "platform/efi/system_table.h"

namespace kova::engine {

// Set while setup runs; a SendForm call refuses to start while it is set.
extern bool SetupSessionActive;

// The pieces of the boot screen that higher folders supply; the driver connects them. A piece that nothing supplies
// is skipped: without a graphical front end, setup cannot start.
struct BootScreenSeams {
  Status (*start_graphical_setup)(efi::Handle image, efi::SystemTable* system_table) = nullptr;
  // Stops the POST hot-key poll, which would otherwise take setup's keys.
  void (*stop_post_key_timer)() = nullptr;
  // Switches the display back to the first mode 1024 pixels wide.
  void (*set_display_mode_1024)() = nullptr;
  // Rewrites the version line shown by the boot menu and setup.
  void (*refresh_version_line)() = nullptr;
  // The POST option message box with one "Ok" button; the security messages use it.
  Status (*show_notice)(efi::StringId title, efi::StringId message) = nullptr;
  // Blacks the graphics screen.
  void (*clear_graphics_screen)() = nullptr;
  // Switches to the POST text mode, on a clear screen.
  void (*select_text_mode)() = nullptr;
};
const BootScreenSeams& GetBootScreenSeams();
void SetBootScreenSeams(const BootScreenSeams& seams);

// Runs the graphical setup; EFI_NOT_FOUND when no front end is connected.
Status RunGraphicalSetup();
// The same run with another starter of the front end (SendForm's session).
Status RunGraphicalSetupWith(Status (*start)());

// The work before the first boot or the first setup start, once.
void BeforeBootProcessing();

// Hooks 0x09 and 0x0B, and the logo: with quiet boot in the monitor's native mode (quiet-boot value 2), the mode of
// the display's preferred timing, else one of its aspect ratio, else 1024 x 768; otherwise the screen is blanked.
void SelectDisplayModeFromEdid();
// The screen size that setup is drawn for, and the display mode chosen when no better one is known.
inline constexpr uint32_t kSetupScreenWidth = 1024;
inline constexpr uint32_t kSetupScreenHeight = 768;

// The native size in the first detailed timing of an EDID whose preferred timing is its native format.
struct DisplaySize {
  uint32_t width = 0;
  uint32_t height = 0;
  friend bool operator==(const DisplaySize&, const DisplaySize&) = default;
};
std::optional<DisplaySize> NativeSizeFromEdid(ByteView edid);

// Bilinear scaling in 8.8 fixed point; the reserved byte of each target pixel is left as it was. Any zero size does
// nothing, and so does a buffer smaller than its size.
void ScaleImageBilinear(std::span<const efi::BltPixel> source, uint32_t source_width, uint32_t source_height,
                        std::span<efi::BltPixel> target, uint32_t target_width, uint32_t target_height);

// The raw section (type 0x19) of a firmware file in the first volume that holds it; EFI_NOT_FOUND when none does.
Result<Bytes> ReadFirmwareRawSection(const efi::Guid& file);

// The refusal of an image: a box for a security violation, and for a denied access too in the second form.
void ShowSecurityViolation(Status status);
void ShowAccessDenied(Status status);

// The class and subclass of a parsed package list's form set; EFI_INVALID_PARAMETER for another handle.
Status GetPackageListClass(efi::HiiHandle handle, uint16_t* class_id, uint16_t* subclass);

// String ids of the driver's own package used here.
inline constexpr efi::StringId kSecureBootViolationTitle = 126;
inline constexpr efi::StringId kSecureBootViolationMessage = 127;

}  // namespace kova::engine
