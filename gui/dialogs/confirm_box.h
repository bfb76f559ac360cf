#pragma once
// The modal yes/no box: a title and a question of the driver's own strings over the page shown, with Ok and Cancel.
// It runs the modal loop until a button (or ESC) answers, then shows the page it covered again.

#include "platform/efi/hii_package.h"

namespace kova::gui {

// True for Ok.
bool ShowConfirmBox(efi::StringId title, efi::StringId message);

}  // namespace kova::gui
