// What the front end does around an image it launches from setup (a boot, a shell), and the front page's order
// across saves, in the power-on flow's setup on the test firmware.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "gui/pages/boot_menu.h"
#include "gui/pages/front_page.h"
#include "gui/session/graphical_setup.h"
#include "platform/variable.h"
#include "tests/driver/gui_session_harness.h"

namespace kova::test {
namespace {

constexpr efi::Guid kFrontPageOrderGuid = {
    0x4DB88A62, 0x6721, 0x47A0, {0x90, 0x82, 0x28, 0x0B, 0x00, 0x32, 0x35, 0x94}};

// What the pointer service was told, in order.
enum class PointerCall { kStop, kRelease, kTracking, kRestart };
std::vector<PointerCall> PointerCalls;
Status EFIAPI CountStop(efi::PointerServiceProtocol*) {
  PointerCalls.push_back(PointerCall::kStop);
  return Status::kSuccess;
}
Status EFIAPI CountRelease(efi::PointerServiceProtocol*) {
  PointerCalls.push_back(PointerCall::kRelease);
  return Status::kSuccess;
}
Status EFIAPI CountRestart(efi::PointerServiceProtocol*) {
  PointerCalls.push_back(PointerCall::kRestart);
  return Status::kSuccess;
}
Status EFIAPI CountMode(efi::PointerServiceProtocol*, efi::PointerMode mode) {
  if (mode == efi::PointerMode::kTracking) PointerCalls.push_back(PointerCall::kTracking);
  return Status::kSuccess;
}

class LaunchScreen : public ::testing::Test {
 protected:
  LaunchScreen() : session_(std::vector<uint8_t>(459, 0)) { PointerCalls.clear(); }

  void Run(std::vector<ScriptedKeys::Step> steps) { RunSetupThenLeave(session_, std::move(steps)); }

  GuiSession session_;
};

TEST_F(LaunchScreen, AnImageThatChangesTheModeGetsTheSetupScreenBackWithThePointerRestingMeanwhile) {
  Display& display = session_.firmware().display();
  uint32_t mode_before = 0, mode_after = 0, mode_inside = 0;
  std::vector<efi::BltPixel> before, after;
  std::vector<PointerCall> inside, around;
  bool launched = false;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    auto* pointer = LocateProtocol<efi::PointerServiceProtocol>();
    if (pointer == nullptr) return std::nullopt;
    pointer->stop = CountStop;
    pointer->release = CountRelease;
    pointer->restart = CountRestart;
    pointer->set_mode = CountMode;
    mode_before = display.mode();
    before.assign(display.frame().begin(), display.frame().end());
    gui::LaunchWithScreenSaved([&] {
      launched = true;
      inside = PointerCalls;
      // The image takes another mode and draws over all of it.
      EXPECT_EQ(display.SetMode(0), Status::kSuccess);
      efi::BltPixel white{0xFF, 0xFF, 0xFF, 0};
      EXPECT_EQ(display.Blt(&white, efi::BltOperation::kVideoFill, 0, 0, 0, 0, display.width(), display.height(), 0),
                Status::kSuccess);
      mode_inside = display.mode();
    });
    around = PointerCalls;
    mode_after = display.mode();
    after.assign(display.frame().begin(), display.frame().end());
    return std::nullopt;
  }});
  ASSERT_TRUE(launched);
  EXPECT_NE(mode_inside, mode_before);
  EXPECT_EQ(mode_after, mode_before) << "the mode setup ran in";
  EXPECT_TRUE(after == before) << "the saved screen is back";
  EXPECT_EQ(inside, (std::vector<PointerCall>{PointerCall::kStop, PointerCall::kRelease}));
  EXPECT_EQ(around, (std::vector<PointerCall>{PointerCall::kStop, PointerCall::kRelease, PointerCall::kTracking,
                                              PointerCall::kRestart}));
}

TEST_F(LaunchScreen, TheFrontPageOrderIsWrittenByTheFirstSaveAndAgainOnlyWhenArrangedAnew) {
  std::optional<Bytes> first, second;
  Run({[&]() -> std::optional<toolkit::KeyRecord> {
    gui::SaveFPLayoutOrder();
    if (auto stored = ReadVariable(u"FPLayoutOrder", kFrontPageOrderGuid)) first = stored->data;
    // Nothing new to write: a value put there in between stays.
    EXPECT_EQ(WriteVariable(u"FPLayoutOrder", kFrontPageOrderGuid, 7, Bytes{9, 0, 8, 0, 7, 0, 6, 0, 5, 0}),
              Status::kSuccess);
    gui::SaveFPLayoutOrder();
    if (auto stored = ReadVariable(u"FPLayoutOrder", kFrontPageOrderGuid)) second = stored->data;
    return std::nullopt;
  }});
  EXPECT_EQ(first, (Bytes{5, 0, 6, 0, 7, 0, 8, 0, 9, 0})) << "a new machine's table order";
  EXPECT_EQ(second, (Bytes{9, 0, 8, 0, 7, 0, 6, 0, 5, 0}));
}

}  // namespace
}  // namespace kova::test
