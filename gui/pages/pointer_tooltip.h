#pragma once
// The tooltip of a button under the pointer: a line of the string package shown below-right of the pointer, and
// only where it stays on the screen.

#include "platform/efi/hii_package.h"

namespace kova::gui {

// Shows the text of one of the driver's own strings at the pointer; nothing near the screen's right or bottom edge.
void ShowPointerTooltip(efi::StringId text);
void HidePointerTooltip();

}  // namespace kova::gui
