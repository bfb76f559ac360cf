#pragma once
// The tooltip of a button under the pointer: a line of the string package shown below-right of the pointer, and
// only where it stays on the screen.

#include "platform/efi/hii_package.h"

namespace kova::gui {

// Near the screen's right or bottom edge a tooltip is left out, or moved in from the right edge.
enum class TooltipNearEdge { kLeaveOut, kMoveIn };
// Shows the text of one of the driver's own strings at the pointer.
void ShowPointerTooltip(efi::StringId text, TooltipNearEdge near_edge = TooltipNearEdge::kLeaveOut);
void HidePointerTooltip();

}  // namespace kova::gui
