#pragma once
// Vi Revuz 3, the firmware updater of the graphical setup: one full-screen page with the running firmware's model,
// version and date, the USB drives and the current folder's ".cap"/".CAP" files (the shared file browser), the
// chosen image's File Info, a help panel, a progress bar and Exit. Choosing a file reads it, has the image's own
// flash driver started (only once the firmware's flash service vouched for the image), shows the image's model,
// version and date, asks, programs it with the progress shown and input held, and resets five seconds after
// "Update successfully! System will be reset!" (or at once when that is answered).
//
// It opens from the Tools tab (action code 0x27), from the setup start when "EnterOvUpdate" asks or the boot mode is
// flash update (0x12: the handed-over capsule is programmed without a question) or recovery (0x20: leaving resets),
// and, where the board offers the internet, through a popup that asks for the method first.

#include <string_view>

#include "common/bytes.h"
#include "common/status.h"
#include "gui/items/item_tree.h"
#include "platform/efi/hii_package.h"
#include "update/flash/flash_start.h"

namespace kova::update {

// Builds and shows the updater over the current setup page; the status of clearing "EnterOvUpdate".
Status EnterOvFlash();
// Leaves after asking; in recovery boot mode the machine resets.
void ExitOvFlash();
void FreeOvFlashPage();

// The updater's tree while it exists (tests).
gui::ItemNode* OvFlashRoot();

// What the internet update shares with the storage update.
// Shows the updater page again (no focus).
void ShowOvFlashPage();
// The internet button's text (string 597) from string 598 or 599.
void SetInternetButtonOnline(bool online);
// One pass of the modal loop that only repaints.
void OneUiPass();
// From an image in memory to the reset: start its flash driver, validate, show it in File Info, ask (`lead` leads
// the question's text when not empty), program. Returns after a No or a failure, which it has shown.
void UpdateFromImage(ByteView image, ImageSource source, std::u16string_view lead);
// The running firmware's version as one number, "1." "00" giving 100.
uint64_t RunningVersionNumber();

// Asks Yes or No with two of the driver's strings, as the log follows it; 0 is Yes.
uint8_t Ask(efi::StringId title, efi::StringId text);
// "EnterOvUpdate": whether the next start of setup opens the updater.
Status WriteEnterOvUpdate(bool enter);

// The line in the log, "kova-setup: updater: TEXT", that tests follow.
void LogUpdater(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kova::update
