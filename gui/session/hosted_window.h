#pragma once
// The hosted window: another firmware module's small window over the setup (the board's keypad, for one). The
// module never writes to the screen: it draws through a substitute graphics output whose Blt lands in a frame of
// the setup's own view tree, and it reads the pointer only while the pointer is inside its window. The frame has
// an orange border and a title strip by which it is dragged; the window follows it.

#include <cstdint>
#include <optional>

#include "common/status.h"
#include "platform/efi/graphics_output.h"
#include "platform/efi/pointer_service.h"

namespace kova::gui {

// Locates the service and makes the frame on first use; the status of the locate, or EFI_NOT_FOUND when the frame
// cannot be made.
Status HostedWindowInit();
// The Advanced Mode frame's toggle button: starts the window, or stops one that runs.
Status HostedWindowToggle();
// Whether a board module offers a window (the toggle button is there only then).
bool HostedWindowAvailable();
// A page became current. One that covers the screen's middle (`covers`: a message box, the password page, the list
// popup, the front page) stops a running window until a page that does not is shown; any other page keeps the
// frame in front of it.
void HostedWindowOnPageShown(bool covers);
// An edit box took the focus (mode 1 decimal, 3 text or hex) or let it go.
void HostedWindowShowForEdit(uint8_t mode);
void HostedWindowDeactivate();
// Leaving setup: the window goes and the service is let go.
void HostedWindowStop();
// True when the point lies strictly inside the active window while the frame is not dragged; the window then reads
// the pointer and the setup does not.
bool HostedWindowHitTest(int32_t x, int32_t y);
bool HostedWindowShown();
// Whether the frame is shown above every page.
bool HostedWindowInFront();

// The substitute graphics output's Blt, clipped to the window: another module's rectangle never reaches past it.
Status EFIAPI HostedWindowBlt(efi::GraphicsOutputProtocol* self, efi::BltPixel* buffer, efi::BltOperation operation,
                              uint64_t source_x, uint64_t source_y, uint64_t destination_x, uint64_t destination_y,
                              uint64_t width, uint64_t height, uint64_t delta);
// The window's image as the frame holds it, and where the frame stands on the screen (tests).
const efi::BltPixel* HostedWindowPixels(uint32_t& width, uint32_t& height);
struct HostedFrameBounds {
  int32_t x = 0;
  int32_t y = 0;
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const HostedFrameBounds&, const HostedFrameBounds&) = default;
};
std::optional<HostedFrameBounds> HostedWindowFrameBounds();

}  // namespace kova::gui
