#pragma once
// V.E. Doradar, the settings profile page: whole sets of settings saved to and loaded from ".PRF" files on a USB
// drive, and a readable listing of the settings. The board that opens it (through the UI service) defines what a
// profile holds, with its ProfileCallback; the page browses the drives, asks, reads and writes.
//
// Enter on a ".PRF" file loads it after a question; F2 saves a new profile under a name that the user types (an
// existing file of that name is replaced); Ctrl+F2 writes the listing "<name>_setting.txt"; ESC or Exit leaves
// after a question.

#include <string>

#include "common/status.h"
#include "gui/items/item_tree.h"
#include "platform/board/profile_callback.h"

namespace kova::update {

// The UI service's profile member: EFI_LOAD_ERROR, after telling the user, when no USB drive is plugged in;
// otherwise the page runs until it is left, over the page that was shown, which then comes back with its focus.
Status LaunchProfilePage(board::ProfileCallback callback);
void FreeProfilePage();

// The page's tree while it exists, and the folder it shows (tests).
gui::ItemNode* ProfilePageRoot();
const std::u16string& ProfilePath();

}  // namespace kova::update
