// The hosted window's frame over another module's window, in a setup session on the test firmware.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gui/session/hosted_window.h"
#include "platform/board/overlay_window.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

// A window service of 40 x 20 pixels that stands where the test puts it.
struct MovableOverlay {
  static inline bool active = false;
  static inline uint32_t top = 50;
  static inline uint32_t left = 100;
  static Status EFIAPI Ok() { return Status::kSuccess; }
  static Status EFIAPI Activate() { return active = true, Status::kSuccess; }
  static Status EFIAPI Deactivate() { return active = false, Status::kSuccess; }
  static Status EFIAPI SetMode(board::OverlayMode) { return Status::kSuccess; }
  static Status EFIAPI Size(uint32_t* w, uint32_t* h) { return *w = 40, *h = 20, Status::kSuccess; }
  static Status EFIAPI Move(uint32_t, uint32_t new_top, uint32_t new_left) {
    top = new_top, left = new_left;
    return Status::kSuccess;
  }
  static Status EFIAPI Position(uint32_t, uint32_t* t, uint32_t* l) { return *t = top, *l = left, Status::kSuccess; }
  static Status EFIAPI SetPointer(efi::PointerServiceProtocol*) { return Status::kSuccess; }
  static Status EFIAPI Register(efi::GraphicsOutputProtocol*, uint8_t) { return Status::kSuccess; }
  static Status EFIAPI Copy(efi::BltPixel*) { return Status::kSuccess; }
  static board::OverlayWindowProtocol Make() {
    active = false, top = 50, left = 100;
    board::OverlayWindowProtocol p{};
    p.start = p.stop = Ok;
    p.activate = Activate;
    p.deactivate = Deactivate;
    p.set_mode = SetMode;
    p.get_size = Size;
    p.move = Move;
    p.get_position = Position;
    p.set_pointer = SetPointer;
    p.register_output = Register;
    p.copy_image = Copy;
    return p;
  }
};

TEST(HostedWindow, TheFrameStandsAroundTheWindowAndFollowsItWhenItDrawsSomewhereElse) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  board::OverlayWindowProtocol overlay = MovableOverlay::Make();
  efi::Handle handle = nullptr;
  ASSERT_EQ(InstallProtocol(&handle, &overlay), Status::kSuccess);
  std::optional<gui::HostedFrameBounds> started, moved;
  ScriptedKeys keys({
      [&] {
        if (IsError(gui::HostedWindowToggle())) return Press(kScanEscape);
        overlay.active = MovableOverlay::active;
        // The border (2 pixels) and the title strip (a fifth of the window's height) around the window.
        started = gui::HostedWindowFrameBounds();
        MovableOverlay::top = 200, MovableOverlay::left = 300;
        std::vector<efi::BltPixel> image(size_t{40} * 20, efi::BltPixel{0x10, 0x20, 0x30, 0});
        (void)gui::HostedWindowBlt(nullptr, image.data(), efi::BltOperation::kBufferToVideo, 0, 0, 300, 200, 40, 20, 0);
        moved = gui::HostedWindowFrameBounds();
        gui::HostedWindowStop();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(started, (gui::HostedFrameBounds{96, 44, 48, 30}));
  EXPECT_EQ(moved, (gui::HostedFrameBounds{296, 194, 48, 30}));
  (void)UninstallProtocol(handle, &overlay);
}

}  // namespace
}  // namespace kova::test
