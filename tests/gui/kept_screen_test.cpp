// A boot or the shell started from setup may leave the display in a mode of its own: setup gets its mode and its
// pixels back afterwards.

#include "gui/session/kept_screen.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/firmware/test_firmware.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"

namespace kova::test {
namespace {

constexpr uint32_t kSetupMode = 7;  // 1024 x 768 in the display's list

std::vector<efi::BltPixel> Pattern(uint32_t width, uint32_t height) {
  std::vector<efi::BltPixel> pixels(static_cast<size_t>(width) * height);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), static_cast<uint8_t>(i >> 16), 0};
  }
  return pixels;
}

TEST(KeptScreen, ALaunchThatSwitchesTheModeGivesSetupItsModeAndPixelsBack) {
  TestFirmware firmware;
  Display& display = firmware.display();
  ASSERT_EQ(display.SetMode(kSetupMode), Status::kSuccess);
  efi::GraphicsOutputProtocol* gop = display.protocol();
  toolkit::GetScreenBlitter().Init(gop, display.width(), display.height());
  std::vector<efi::BltPixel> screen = Pattern(display.width(), display.height());
  ASSERT_EQ(
      gop->blt(gop, screen.data(), efi::BltOperation::kBufferToVideo, 0, 0, 0, 0, display.width(), display.height(), 0),
      Status::kSuccess);

  // The launched image takes the first mode and clears it, as a boot loader does.
  bool launched = false;
  gui::LaunchWithScreenKept([&] {
    launched = true;
    ASSERT_EQ(display.SetMode(0), Status::kSuccess);
    efi::BltPixel black{};
    gop->blt(gop, &black, efi::BltOperation::kVideoFill, 0, 0, 0, 0, display.width(), display.height(), 0);
  });

  EXPECT_TRUE(launched);
  EXPECT_EQ(display.mode(), kSetupMode);
  EXPECT_EQ(display.width(), 1024u);
  EXPECT_EQ(display.height(), 768u);
  EXPECT_TRUE(std::equal(screen.begin(), screen.end(), display.frame().begin(), display.frame().end()));
}

TEST(KeptScreen, ALaunchThatKeepsTheModeSetsNoMode) {
  TestFirmware firmware;
  Display& display = firmware.display();
  ASSERT_EQ(display.SetMode(kSetupMode), Status::kSuccess);
  toolkit::GetScreenBlitter().Init(display.protocol(), display.width(), display.height());
  const uint64_t sets = display.set_mode_count();
  const gui::KeptScreen kept;
  kept.Restore();
  EXPECT_EQ(display.set_mode_count(), sets);
  EXPECT_EQ(display.mode(), kSetupMode);
}

}  // namespace
}  // namespace kova::test
