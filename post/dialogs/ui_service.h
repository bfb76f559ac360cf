#pragma once
// The board maker's service interface: through it the board's own pages and platform handlers reach the engine's
// variable cache and variable list, its message boxes, the graphical edit box, the profile page and the loading of
// the standard defaults, without linking to the engine.

#include <cstdint>

#include "common/status.h"
#include "platform/board/profile_callback.h"
#include "platform/board/ui_service.h"
#include "platform/efi/base.h"
#include "platform/efi/hii_package.h"

namespace kova::post {

// The interface's layout and GUID are the board's to call (platform/board/ui_service.h).
using board::UiEngineTables;
using board::UiMessageRequest;
using board::UiProfileCallback;
using board::UiServiceProtocol;

// Signalled whenever the interface is installed (or found installed).
inline constexpr efi::Guid kUiServiceInstalledEventGuid = {
    0x56A12F31, 0x1AE8, 0x47E8, {0xAB, 0x28, 0x4A, 0xAF, 0x6B, 0xDA, 0xA8, 0x34}};

// What the graphical front end and the updater supply; without them those slots answer EFI_UNSUPPORTED (and the
// busy flags 0).
struct UiServiceSeams {
  uint64_t (*edit_key_busy_flags)() = nullptr;
  Status (*show_edit_box)(efi::HiiHandle handle, uint16_t title_id, uint16_t prompt_id, char16_t* buffer,
                          uint64_t size) = nullptr;
  Status (*launch_profile_page)(UiProfileCallback callback) = nullptr;
  // A message box (title, message, type, pressed) in place of the POST front-end interface's, which is used
  // otherwise (and this module's own box when that interface is not installed).
  Status (*message_box)(const char16_t* title, const char16_t* message, uint8_t type, uint8_t* pressed) = nullptr;
};
const UiServiceSeams& GetUiServiceSeams();
void SetUiServiceSeams(const UiServiceSeams& seams);

// Hook 0x26: installs the interface on the driver's image handle (once) and signals its event.
void InstallUiServiceProtocol();
UiServiceProtocol& GetUiServiceProtocol();

}  // namespace kova::post
