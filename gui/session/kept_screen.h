#pragma once
// Something that takes the screen from setup (a boot, the shell) gets it and gives it back: before it runs, the
// display mode's size and the pixels are kept; afterwards the mode nearest that size is set again (a boot loader
// may have switched to a mode of its own) and the pixels go back.

#include <cstdint>
#include <functional>

namespace kova::gui {

class KeptScreen {
 public:
  // Remembers the mode's size and saves the pixels.
  KeptScreen();
  KeptScreen(const KeptScreen&) = delete;
  KeptScreen& operator=(const KeptScreen&) = delete;
  // Sets the mode nearest the remembered size when the mode changed, and puts the pixels back.
  void Restore() const;

 private:
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

// Runs a launch with the screen kept and the pointer hidden; afterwards the setup page shows again with its focus.
void LaunchWithScreenKept(const std::function<void()>& launch);

// Hides or shows the firmware's pointer, which stays out of the way while an image runs.
void ShowFirmwarePointer(bool shown);

}  // namespace kova::gui
