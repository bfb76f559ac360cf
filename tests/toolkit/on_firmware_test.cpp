// The toolkit on the test firmware: keys from the console, pixels on the display, time from the counter.

#include <gtest/gtest.h>

#include "tests/firmware/test_firmware.h"
#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/animation.h"
#include "toolkit/core/console_input.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/pointer_dispatcher.h"
#include "toolkit/core/render_manager.h"

namespace kova::toolkit {
namespace {

struct Steps final : CAnimationClient {
  void AnimateStep(uint32_t, double p) override { progress.push_back(p); }
  std::vector<double> progress;
};

TEST(OnFirmware, KeysReachTheFocusedControlAndPassesReachTheDisplay) {
  kova::test::TestFirmware firmware;
  efi::GraphicsOutputProtocol* gop = firmware.display().protocol();
  const uint32_t width = gop->mode->info->horizontal_resolution;
  const uint32_t height = gop->mode->info->vertical_resolution;
  GetScreenBlitter().Init(gop, width, height);
  GetDesktopElement().Build(width, height);
  test::TestHost host;
  CUiApp& app = GetUiApp();
  // The application takes the console's key input when it is made, which an earlier test may have done.
  app.SetKeyInput(OpenConsoleKeyInput());
  app.SetHost(&host);

  test::Log log;
  CView* desktop = GetDesktopElement().desktop_view();
  desktop->SetBgColour(0xFF2B2C2D);
  Ref<test::Recorder> control = MakeRef<test::Recorder>(desktop, "control", &log);
  control->GetView()->SetBounds(100, 100, 200, 40);
  control->GetView()->SetBgColour(0xFFF2B700);
  app.AddToFocusGroups(control->GetView(), true);
  app.FocusFirstInGroups();

  firmware.keyboard().PressScan(4);
  app.RunMainLoop();  // the host ends it after one pass
  EXPECT_EQ(log.back(), "control key4");
  EXPECT_EQ(firmware.display().Pixel(10, 10), (efi::BltPixel{0x2D, 0x2C, 0x2B, 0xFF}));
  EXPECT_EQ(firmware.display().Pixel(150, 120), (efi::BltPixel{0x00, 0xB7, 0xF2, 0xFF}));

  // UI time follows the counter, which follows the firmware's clock.
  Steps steps;
  CAnimation animation(&steps);
  animation.SetDuration(400);
  animation.Start();
  firmware.events().AdvanceTime(200);
  app.RunMainLoop();
  ASSERT_FALSE(steps.progress.empty());
  EXPECT_NEAR(steps.progress.back(), 0.5, 0.01);
  app.SetKeyInput(nullptr);
  app.SetHost(nullptr);
}

}  // namespace
}  // namespace kova::toolkit
