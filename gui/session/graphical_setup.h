#pragma once
// The one entry into the graphical setup, whether the POST flow or another driver's SendForm asks for it: the
// display at 1024 pixels wide, the pointer, the toolkit's screen tree, the setup pages, the main loop until setup
// ends, then the screen torn down (and the machine reset when a setting asked for it).

#include <cstdint>
#include <optional>

#include "common/status.h"
#include "platform/efi/base.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/system_table.h"

namespace kova::gui {

// EFI_NOT_FOUND at once, with nothing shown, without Graphics Output or the firmware's pointer service.
Status StartGraphicalSetup(efi::Handle image, efi::SystemTable* system_table);
// The same for the form browser's SendForm, which passes no tables.
Status RunGraphicalSetupSession();
// True while the graphical setup runs.
bool GraphicalSetupActive();

// Sets the first display mode that is 1024 pixels wide; the mode stays when a query fails first.
void SetDisplayMode1024(efi::GraphicsOutputProtocol* gop);

// Enters the setup program: the engine's forms prepared on the first entry of a run, then the Advanced Mode frame
// on "Main" (or on the first tab when there is no "Main"). An error ends graphical setup.
Status SetupUiStart();
// The page that the boot flow chose for setup to open first, taken once (none in a SendForm session, and none when
// the boot flow chose no page or one that is gone).
std::optional<uint16_t> TakeBootFlowStartPage();
// True while another driver's SendForm runs the setup: it has no front page and no Ov Mode, and ESC on a top form
// returns to the caller.
bool SendFormSession();
// Ends the setup program without leaving graphical setup: the hosted window stops and the language shown when
// setup was entered comes back.
void EndSetupSession();
// Leaves graphical setup: the main loop ends after this pass.
void StopSetup();

}  // namespace kova::gui
