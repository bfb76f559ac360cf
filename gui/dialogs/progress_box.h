#pragma once
// The progress box: a title, a text, "Progress: n%" and a bar over the page, for work that runs on the UI thread.
// An open or an update shows the box and runs the modal loop: one pass when its caller set the one-pass flag (work
// between the calls keeps the screen current that way), otherwise until the box is closed from inside the loop (a
// timer or a callback that ends the work calls close). Close puts the page back. It takes the place of the POST
// front end's status text box while graphical setup runs, always with one pass.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"

namespace kova::gui {

enum class ProgressAction : uint8_t { kOpen = 1, kUpdate = 2, kClose = 3 };

// `has_out` stands for the caller's box handle, which an update needs (EFI_UNSUPPORTED without it). Unknown
// actions do nothing. No path leaves a dialog marked as running. An open or update made while the box waits only
// redraws it; the waiting call goes on waiting.
Status ShowProgressBox(uint8_t action, std::u16string_view title, std::u16string_view text, uint64_t percent,
                       bool has_out);
// The POST front end's status text box: EFI_NOT_READY without a console; otherwise the box with one pass.
Status ShowProgressBoxSlot(uint8_t action, std::u16string_view title, std::u16string_view text, uint64_t percent,
                           bool has_out);
// "Progress: n%", n stopping at 99, with a trail of 0 to 3 dots from 100 on (`dots`).
std::u16string ProgressText(uint64_t percent, uint32_t dots);
// Whether the box is on the screen, and whether an open or update waits in it.
bool ProgressBoxShown();
bool ProgressBoxWaiting();
void FreeProgressBox();

}  // namespace kova::gui
