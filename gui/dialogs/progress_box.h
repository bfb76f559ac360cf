#pragma once
// The progress box: a title, a text, "Progress: n%" and a bar over the page, for work that runs on the UI thread.
// Each open or update draws it with one pass of the modal loop and returns; close puts the page back. It takes the
// place of the POST front end's status text box while graphical setup runs.

#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"

namespace kova::gui {

enum class ProgressAction : uint8_t { kOpen = 1, kUpdate = 2, kClose = 3 };

// `has_out` stands for the caller's box handle, which an update needs (EFI_UNSUPPORTED without it). Unknown
// actions do nothing. No path leaves a dialog marked as running.
Status ShowProgressBox(uint8_t action, std::u16string_view title, std::u16string_view text, uint64_t percent,
                       bool has_out);
// "Progress: n%", n stopping at 99, with a trail of 0 to 3 dots from 100 on (`dots`).
std::u16string ProgressText(uint64_t percent, uint32_t dots);
// Whether the box is on the screen.
bool ProgressBoxShown();
void FreeProgressBox();

}  // namespace kova::gui
