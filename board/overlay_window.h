#pragma once
// The board's overlay window: a small on-screen keypad for entering numbers and short texts with the pointer
// alone. It draws only through the graphics output that the setup registers, reads the pointer only while the
// setup hands it over (the pointer is inside the window), and types each key it is clicked on as if on the keyboard.

#include "platform/board/overlay_window.h"

namespace kova::board {

Status InstallOverlayWindow();
void UninstallOverlayWindow();

// The window's interface, for tests.
OverlayWindowProtocol* OverlayWindow();

// The keypad's geometry, relative to the window.
inline constexpr uint32_t kOverlayWidth = 172;
inline constexpr uint32_t kOverlayHeight = 156;

}  // namespace kova::board
