#pragma once
// Screenshots (F12): the screen as it is when the key is pressed, written as a 32-bit BMP named after the date and
// time to a USB flash drive that the user picks from a list. The drive list is a box of its own, so a box that was
// open when F12 came (a question waiting for Yes or No) stays open and unanswered underneath.

#include <cstdint>
#include <string>

#include "common/bytes.h"
#include "common/status.h"
#include "gui/items/item_tree.h"
#include "platform/efi/base.h"

namespace kova::gui {

// The key's handler.
void CaptureScreen();
void FreeScreenCapture();

// The BMP file of a capture: a 54-byte header, then the rows from the bottom up, each pixel's four bytes as the
// screen holds them. `pixels` has `height` rows `row_bytes` apart.
Bytes MakeBmpFile(const uint8_t* pixels, uint32_t width, uint32_t height, size_t row_bytes);
// "fs2:\181231235959.BMP": the prefix and the time, the year counted from 2000.
std::u16string CaptureFileName(std::u16string_view prefix, const efi::Time& time);

// The drive dialog while it is shown (tests).
ItemNode* DriveSelectRoot();

}  // namespace kova::gui
