// The fan page inside a whole graphical setup session on the test firmware (under the sanitizers): F6 opens it
// over forms that have no fan settings at all, keys choose and program a profile, ESC goes back to the frame, and
// a second opening rebuilds it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "driver/driver_entry.h"
#include "engine/browser/form_browser.h"
#include "engine/startup/browser_entry.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/gui_forms.h"
#include "gui/fan/fan_control.h"
#include "gui/fan/fan_curve_chart.h"
#include "gui/fan/fan_page.h"
#include "gui/items/layout_table.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/date_time_page.h"
#include "platform/board/fan_controller.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "post/flow/post_front_end.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {
namespace {

// Runs blocking setup sessions fed by a list of callbacks, and judges them afterwards from what
// those callbacks recorded. RunFanSession installs a fake pointer and fan controller, starts the
// driver and calls SendForm; while that call lasts, the session keeps asking ScriptedKeys for
// input. A step looks at the state that the previous step's key left behind and then returns the
// next key, so checks and input alternate. Locals captured by reference and the global Bank0Writes
// carry the findings out to the expectations. The UI app, the fan control and the setup data
// outlive a call, so each run ends with their teardown.
constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kBoardListGuid = {0x5E2B8C41, 0x9D7A, 0x4F36, {0xB1, 0xC8, 0x3A, 0x6E, 0x0D, 0x9F, 0x2C, 0x75}};
constexpr uint16_t kScanRight = 3;
constexpr uint16_t kScanF6 = 0x10;
constexpr uint16_t kScanEscape = 0x17;
constexpr uint16_t kScanF12 = 0x16;

Status EFIAPI Ok(efi::PointerServiceProtocol*) { return Status::kSuccess; }
Status EFIAPI SetRange(efi::PointerServiceProtocol*, int32_t, int32_t, int32_t, int32_t) { return Status::kSuccess; }
// The position is (2, 2) with no button down on every call, so what changes on the page comes from
// the script and not from the pointer.
Status EFIAPI Position(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  *x = 2, *y = 2, *buttons = 0;
  return Status::kSuccess;
}
Status EFIAPI SetMode(efi::PointerServiceProtocol*, efi::PointerMode) { return Status::kSuccess; }
Status EFIAPI State(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
  *code = efi::PointerStateCode::kNone;
  return Status::kSuccess;
}
Status EFIAPI Visibility(efi::PointerServiceProtocol*, efi::PointerVisibility) { return Status::kSuccess; }
bool EFIAPI NotBusy(efi::PointerServiceProtocol*) { return false; }

// Every few key reads the next step of the script looks at the session and may press a key.
class ScriptedKeys final : public toolkit::CKeyInput {
 public:
  using Step = std::function<std::optional<toolkit::KeyRecord>()>;
  explicit ScriptedKeys(std::vector<Step> steps) : steps_(std::move(steps)) {}
  // A step runs on reads 20, 40, 60 and so on; the empty reads between them give the session turns
  // in which to handle the last key and redraw before the next step looks.
  std::optional<toolkit::KeyRecord> ReadKey() override {
    // A session that never ends would hang the test inside SendForm, so the app is stopped after
    // 100000 reads. That leaves room for 5000 steps.
    if (++reads_ > 100000) toolkit::GetUiApp().Stop();
    if (reads_ % 20 != 0 || next_ >= steps_.size()) return std::nullopt;
    // The index advances before the step runs, so a step that returns no key is used up as well
    // and is not asked again.
    return steps_[next_++]();
  }
  bool IsKeyCodeService() const override { return false; }
  // Tells a script that was played to its end from a session that closed early or ran into the
  // read limit.
  bool finished() const { return next_ == steps_.size() && reads_ <= 100000; }

 private:
  std::vector<Step> steps_;
  size_t next_ = 0;
  int reads_ = 0;
};

std::optional<toolkit::KeyRecord> Press(uint16_t scan, char16_t character = 0) {
  return toolkit::KeyRecord{scan, character, 0, 0};
}

// Global because the register callbacks are plain function pointers and get no context argument.
// RunFanSession clears it at the start only, so a test can still read it after the session.
std::vector<uint8_t> Bank0Writes;
Status EFIAPI ReadRegister(uint8_t, uint8_t, uint8_t* value) {
  *value = 0;
  return Status::kSuccess;
}
// Only the register number is kept, in the order of the writes; values and writes to other banks
// are dropped.
Status EFIAPI WriteRegister(uint8_t bank, uint8_t reg, uint8_t) {
  if (bank == 0) Bank0Writes.push_back(reg);
  return Status::kSuccess;
}

// A whole session over the board's forms, with the test's controller and keys; returns what SendForm returned.
Status RunFanSession(ScriptedKeys& keys) {
  // Declared before the protocols below and therefore destroyed after them. The pointer and
  // controller structures are installed by address, so they have to live until the cleanup at the
  // end is done.
  TestFirmware firmware;
  firmware.SetImagePackageList(
      MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", std::vector<std::u16string>(1200, u"S"))}));
  const Bytes setup_data(std::begin(gui_forms::kSetupData), std::end(gui_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  const auto board = firmware.AddFormDriver(
      MakePackageList(kBoardListGuid, {Bytes(std::begin(gui_forms::kBoardForms), std::end(gui_forms::kBoardForms)),
                                       MakeStringPackage("en-US", std::vector<std::u16string>(21, u"B"))}));
  efi::PointerServiceProtocol pointer{};
  pointer.poll = pointer.restart = pointer.stop = pointer.release = pointer.per_pass = Ok;
  pointer.set_range = SetRange;
  pointer.get_position = Position;
  pointer.set_mode = SetMode;
  pointer.get_state = State;
  pointer.set_visibility = Visibility;
  pointer.is_busy = NotBusy;
  // Starting from null, the first install creates the handle and the second adds the fan
  // controller to the same one.
  efi::Handle handle = nullptr;
  if (IsError(InstallProtocol(&handle, &pointer))) return Status::kAborted;
  board::FanControllerProtocol controller{};
  controller.read_register = ReadRegister;
  controller.write_register = WriteRegister;
  if (IsError(InstallProtocol(&handle, &controller))) return Status::kAborted;
  // The volume, the forms and both protocols are in place before the driver starts. A failure up
  // to here returns kAborted before the key script is attached.
  if (IsError(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()))) return Status::kAborted;
  // Drops the fan state of an earlier test in the same process, so that the working profile starts
  // afresh.
  gui::fan::ResetFanControl();
  Bank0Writes.clear();
  toolkit::GetUiApp().SetKeyInput(&keys);
  efi::BrowserActionRequest request{};
  efi::HiiHandle handles[] = {board.hii};
  const Status status =
      engine::GetFormBrowser2()->send_form(engine::GetFormBrowser2(), handles, 1, nullptr, 0, nullptr, &request);
  // The script belongs to the caller and dies with the test, so the global app must not keep its
  // address.
  toolkit::GetUiApp().SetKeyInput(nullptr);
  engine::BrowserCleanup(Status::kSuccess);
  post::ReleasePostFlow();
  engine::ReleaseSetupData();
  gui::fan::ResetFanControl();
  return status;
}

TEST(FanSession, F6OpensTheFanPageWhoseKeysProgramAProfileUntilEscapeGoesBack) {
  Bank0Writes.clear();
  const auto shown = [] { return gui::GetFrontEnd().shown_page; };
  bool on_fan_page = false, back_on_frame = false, reopened = false;
  uint32_t mode_before = 99, mode_after = 99;
  ScriptedKeys keys({
      [] { return Press(kScanF6); },
      [&] {
        on_fan_page = shown() != nullptr && shown() == gui::FanPageRoot();
        // Read before Right is returned, so this is the profile as the page opened with it; the
        // effect of Right and Enter shows two steps later in mode_after.
        mode_before = gui::fan::WorkingProfile(gui::fan::kCpuFanId).mode;
        return Press(kScanRight);  // from Full Speed (no settings: the fans run flat out) to Manual
      },
      [] { return Press(0, u'\r'); },
      [&] {
        mode_after = gui::fan::WorkingProfile(gui::fan::kCpuFanId).mode;
        return Press(kScanEscape);
      },
      [&] {
        back_on_frame = shown() == gui::AdvancedFrameRoot();
        return Press(kScanF6);
      },
      [&] {
        reopened = shown() != nullptr && shown() == gui::FanPageRoot();
        // This ESC closes the reopened page, and the one in the last step is pressed on the frame
        // and ends the session.
        return Press(kScanEscape);
      },
      [] { return Press(kScanEscape); },
  });
  const Status status = RunFanSession(keys);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(on_fan_page) << "F6 on the frame opens the fan page";
  EXPECT_EQ(mode_before, gui::fan::kFullSpeed);
  EXPECT_EQ(mode_after, gui::fan::kManual) << "right and Enter chose Manual";
  // Proves that the register was written at least once during the session, whatever the value or
  // the order.
  EXPECT_NE(std::find(Bank0Writes.begin(), Bank0Writes.end(), 0x0A), Bank0Writes.end()) << "and committed its curve";
  EXPECT_TRUE(back_on_frame) << "ESC goes back to the frame";
  EXPECT_TRUE(reopened);
}

// What of the fan page takes the pointer and the keys now.
struct FanPageControls {
  bool presets = false;
  bool undo = false;
  bool inner_points = false;
  bool dimmed = false;
};

// A missing node or one without a view counts as disabled. The fan page must already be built,
// because its root is dereferenced unchecked.
bool Enabled(uint32_t layout_id) {
  const gui::ItemNode* node = gui::FindNodeByLayoutId(*gui::FanPageRoot(), layout_id);
  return node != nullptr && node->view && node->view->IsEnabled();
}

FanPageControls ReadFanPageControls() {
  FanPageControls c;
  c.presets = true;
  // One disabled button out of the five is enough to make this false, whereas undo below is true
  // if either of its two is enabled.
  for (uint32_t id = 40977; id <= 40981; ++id) c.presets = c.presets && Enabled(id);
  c.undo = Enabled(40985) || Enabled(40986);
  const gui::ItemNode* charts = gui::FindNodeByLayoutId(*gui::FanPageRoot(), 40973);
  // The cast is unchecked: it relies on the first child of this node holding the curve chart.
  const auto* chart = static_cast<const gui::fan::CFanCurveChart*>(charts->children.front()->control.get());
  c.inner_points = true;
  // Leaves out the first and the last point; with five points, i would take 1, 2 and 3. Writing i
  // + 1 on the left avoids the wrap-around that kPointCount - 1 would have at zero.
  for (size_t i = 1; i + 1 < gui::fan::kPointCount; ++i) {
    const toolkit::CView* point = chart->point_view(i);
    c.inner_points = c.inner_points && point != nullptr && point->IsVisible() && point->IsEnabled();
  }
  const gui::ItemNode* dimmed = gui::FindNodeByLayoutId(*gui::FanPageRoot(), 40964);
  c.dimmed = dimmed->view && dimmed->view->IsVisible();
  return c;
}

// The fan list focused: the chart dims and the chosen fan's profile, points and buttons stand greyed until a fan is
// taken (Enter), which gives them back and the focus to the profile.
TEST(FanSession, WhileTheFanListIsFocusedTheFansControlsStandGreyed) {
  FanPageControls manual{}, list_focused{}, taken{};
  bool focus_on_manual = false;
  const auto focused_node = [](uint32_t layout_id) {
    const gui::ItemNode* node = gui::FindNodeByLayoutId(*gui::FanPageRoot(), layout_id);
    return node != nullptr && node->view && node->view.Is(gui::FocusedView());
  };
  ScriptedKeys keys({
      [] { return Press(kScanF6); },
      [] { return Press(kScanRight); },  // from Full Speed to Manual
      [] { return Press(0, u'\r'); },
      [&] {
        manual = ReadFanPageControls();
        // The first fan's button in the fan list.
        const gui::ItemNode* list = gui::FindNodeByLayoutId(*gui::FanPageRoot(), 40966);
        // Sets the focus directly, so the test does not depend on how many arrow presses lead to
        // the list.
        toolkit::GetUiApp().SetKeyFocus(list->children.front()->children.front()->view.get());
        // No key this time: the next step, 20 reads later, sees what the focus change alone did.
        return std::optional<toolkit::KeyRecord>();
      },
      [&] {
        list_focused = ReadFanPageControls();
        return Press(0, u'\r');
      },
      [&] {
        taken = ReadFanPageControls();
        focus_on_manual = focused_node(40981);
        return Press(kScanEscape);
      },
      [] { return Press(kScanEscape); },
  });
  EXPECT_EQ(RunFanSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(manual.presets && manual.inner_points && !manual.dimmed);
  EXPECT_FALSE(list_focused.presets) << "the profiles greyed";
  EXPECT_FALSE(list_focused.inner_points) << "the points greyed";
  EXPECT_FALSE(list_focused.undo);
  EXPECT_TRUE(list_focused.dimmed);
  EXPECT_TRUE(taken.presets && taken.inner_points && !taken.dimmed) << "Enter on the fan gives them back";
  EXPECT_FALSE(taken.undo) << "nothing to undo or apply";
  EXPECT_TRUE(focus_on_manual) << "and the focus to its profile";
}

// Keys at random over the frame and the tool pages: the fan page, the date page and a screenshot without a stick.
// On the frame the walk stays off the keys that would end or save the session; on a tool page anything goes.
TEST(FanSession, ARandomWalkOverTheToolPagesLeavesAWorkingSession) {
  const auto shown = [] { return gui::GetFrontEnd().shown_page; };
  // The fixed seed makes the walk repeatable, as long as the session shows the same pages at the
  // same steps.
  std::mt19937 random(8);
  bool fan_page = false, date_page = false, elsewhere = false;
  std::vector<ScriptedKeys::Step> steps;
  for (int i = 0; i < 300; ++i) {
    // The draws happen when the step runs, not while the list is built, because the choice depends
    // on the page shown at that moment.
    steps.push_back([&]() -> std::optional<toolkit::KeyRecord> {
      const gui::ItemNode* page = shown();
      // Without the null check, no page shown and a fan page not yet built would compare equal and
      // count as a visit.
      fan_page |= page != nullptr && page == gui::FanPageRoot();
      date_page |= page != nullptr && page == gui::DateTimePageRoot();
      // Every case in this branch returns, so the code below runs only away from the frame.
      // Neither ESC nor Enter is among the choices here.
      if (page == gui::AdvancedFrameRoot()) {
        switch (random() % 8) {
          case 0:
            return Press(kScanF6);
          case 1:
            return Press(kScanF12);
          case 2:
            // Opened by a call instead of a key, so the step returns nothing and the next one
            // meets the date page.
            gui::OpenDateTimePage();
            return std::nullopt;
          default:
            // Gives 1 to 4, the UEFI scan codes of up, down, right and left; a remainder of 2
            // becomes 3, which is kScanRight.
            return Press(static_cast<uint16_t>(1 + random() % 4));
        }
      }
      elsewhere |= page != gui::FanPageRoot() && page != gui::DateTimePageRoot();
      constexpr char16_t kTyped[] = u"\r\t0123456789";
      switch (random() % 10) {
        case 0:
          return Press(kScanEscape);
        case 1:
          return Press(kScanF12);
        case 2:
        case 3:
        case 4:
          // The array has 13 elements with its terminator; taking one off gives indexes 0 to 11,
          // so the null character is never typed.
          return Press(0, kTyped[random() % (std::size(kTyped) - 1)]);
        default:
          return Press(static_cast<uint16_t>(1 + random() % 4));
      }
    });
  }
  // Back to the frame, whose ESC ends the session.
  for (int i = 0; i < 20; ++i) steps.push_back([] { return Press(kScanEscape); });
  // The steps hold references to random, shown and the flags, which stay alive in this scope until
  // the session returns.
  ScriptedKeys keys(std::move(steps));
  EXPECT_EQ(RunFanSession(keys), Status::kSuccess);
  EXPECT_TRUE(fan_page);
  EXPECT_TRUE(date_page);
  EXPECT_TRUE(elsewhere) << "a notice or a dialog over the pages";
}

}  // namespace
}  // namespace kova::test
