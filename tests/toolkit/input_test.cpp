#include <gtest/gtest.h>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/control.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/drag.h"
#include "toolkit/core/pointer_dispatcher.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/timer_manager.h"

namespace kova::toolkit {
namespace {

using test::At;
using test::Key;
using test::Log;
using test::Recorder;

// A desktop with two side-by-side recording controls, a (0..100) and b (100..200), both in the focus group.
class InputTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  InputTest() {
    CView* desktop = GetDesktopElement().desktop_view();
    a = MakeRef<Recorder>(desktop, "a", &log);
    b = MakeRef<Recorder>(desktop, "b", &log);
    a->GetView()->SetBounds(0, 0, 100, 100);
    b->GetView()->SetBounds(100, 0, 100, 100);
    GetUiApp().AddToFocusGroups(a->GetView(), true);
    GetUiApp().AddToFocusGroups(b->GetView(), true);
  }
  void Report(const PointerState& state) {
    pointer.reports.push_back(state);
    GetUiApp().PollPointer();
  }
  CFocusGroup& group() { return GetPointerDispatcher().focus_group(); }

  Log log;
  Ref<Recorder> a, b;
};

TEST_F(InputTest, OnlyTheFirstKeyOfAPassReachesTheListeners) {
  group().SetFocus(a->GetView());
  log.clear();
  keys.keys = {Key(3), Key(4)};
  EXPECT_TRUE(GetUiApp().PollKeyboard());
  EXPECT_EQ(log, (Log{"a key3"}));
  EXPECT_TRUE(keys.keys.empty());

  KeyRecord partial = Key(0);
  partial.toggle_state = kTogglePartialKey;
  keys.keys = {partial};
  EXPECT_FALSE(GetUiApp().PollKeyboard());
  EXPECT_EQ(log.size(), 1u);

  // The console's text input has no drain: the second key waits for the next pass.
  test::QueuedKeys console(false);
  console.keys = {Key(3), Key(4)};
  GetUiApp().SetKeyInput(&console);
  EXPECT_TRUE(GetUiApp().PollKeyboard());
  EXPECT_EQ(console.keys.size(), 1u);
  GetUiApp().SetKeyInput(nullptr);
  EXPECT_FALSE(GetUiApp().PollKeyboard());
}

TEST_F(InputTest, TheExtendedKeyRecordNeedsTheKeyCodeService) {
  const Ref<CControl> control = MakeRef<CControl>(GetDesktopElement().desktop_view());
  KeyRecord shifted{0x17, u'a', 0x80000002, 0x80};
  keys.keys = {shifted};
  ASSERT_TRUE(GetUiApp().PollKeyboard());
  for (const bool extended : {false, true}) {
    const KeyRecord* key = control->GetLastKeyData(extended);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->scan_code, 0x17);
    EXPECT_EQ(key->shift_state, 0x80000002u);
    EXPECT_EQ(key->toggle_state, 0x80);
  }

  // Without the key-code service only the scan code and character are real: the extended record is refused.
  test::QueuedKeys console(false);
  console.keys = {Key(3)};
  GetUiApp().SetKeyInput(&console);
  ASSERT_TRUE(GetUiApp().PollKeyboard());
  EXPECT_EQ(control->GetLastKeyData(true), nullptr);
  ASSERT_NE(control->GetLastKeyData(false), nullptr);
  EXPECT_EQ(control->GetLastKeyData(false)->scan_code, 3);
  GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(control->GetLastKeyData(true), nullptr);
}

TEST_F(InputTest, AWheelTurnIsACursorKeyAndLeavesThePointerWhereItWas) {
  group().SetFocus(a->GetView());
  Report(At(50, 50));
  log.clear();
  const int32_t x = GetRenderManager().pointer_view()->GetX();
  PointerState wheel = At(150, 150);
  wheel.wheel_down = true;
  Report(wheel);
  wheel.wheel_down = false;
  wheel.wheel_up = true;
  Report(wheel);
  EXPECT_EQ(log, (Log{"a key2", "a key1"}));
  EXPECT_EQ(GetRenderManager().pointer_view()->GetX(), x);
}

TEST_F(InputTest, ClicksNeedAPressAndReleaseWithinTwentyPixelsAndNoMove) {
  const struct {
    std::vector<PointerState> reports;
    Log expected;
  } cases[] = {
      {{At(10, 10, true), At(10, 10)}, {"a down 10,10", "a up 10,10", "a click 10,10"}},
      {{At(10, 10, true), At(30, 30)}, {"a down 10,10", "a up 30,30", "a click 30,30"}},
      {{At(10, 10, true), At(31, 10)}, {"a down 10,10", "a up 31,10"}},
      {{At(10, 10, true), At(12, 12, true), At(10, 10)}, {"a down 10,10", "a drag 12,12", "a up 10,10"}},
      {{At(10, 10, true), At(10, 31)}, {"a down 10,10", "a up 10,31"}},
  };
  for (const auto& c : cases) {
    Report(At(10, 10));
    log.clear();
    for (const PointerState& s : c.reports) Report(s);
    // The report without buttons also moves the pointer: the control under it is entered.
    ASSERT_FALSE(log.empty());
    log.pop_back();
    EXPECT_EQ(log, c.expected);
  }
}

TEST_F(InputTest, AClickMovesTheFocusAfterTellingTheFocusedControl) {
  // Nothing focused: no release elsewhere, and the focus stays unset.
  Report(At(150, 50, true));
  Report(At(150, 50));
  EXPECT_EQ(group().focused(), nullptr);
  group().SetFocus(a->GetView());
  log.clear();
  Report(At(150, 50, true));
  Report(At(150, 50));
  EXPECT_EQ(log, (Log{"b down 50,50", "a elsewhere 50,50", "b up 50,50", "a blur", "b focus", "b click 50,50",
                      "b enter 50,50"}));
  EXPECT_EQ(group().focused(), b->GetView());
}

TEST_F(InputTest, AViewThatTakesTheFocusBackAsItLosesItKeepsIt) {
  // A refused edit shows its box while losing the focus and comes back focused: the move it interrupted is over.
  group().SetFocus(a->GetView());
  a->on_blur = [this] {
    a->on_blur = nullptr;
    group().SetFocus(a->GetView());
  };
  log.clear();
  group().SetFocus(b->GetView());
  EXPECT_EQ(log, (Log{"a blur", "a focus"}));
  EXPECT_EQ(group().focused(), a->GetView());

  // Focus that the handler leaves alone goes where it was sent.
  log.clear();
  group().SetFocus(b->GetView());
  EXPECT_EQ(log, (Log{"a blur", "b focus"}));
  EXPECT_EQ(group().focused(), b->GetView());
}

TEST_F(InputTest, HoverEntersOnEveryMoveAndLeavesOnce) {
  Report(At(10, 10));
  Report(At(20, 20));
  Report(At(120, 20));
  EXPECT_EQ(log, (Log{"a enter 10,10", "a enter 20,20", "a leave 120,20", "b enter 20,20"}));
}

TEST_F(InputTest, ALeftReportWhileTheRightButtonIsHeldReleasesItFirst) {
  struct Spy final : CPointerListener {
    void Move(int32_t, int32_t) override { calls.push_back("move"); }
    void LeftDown(int32_t, int32_t) override { calls.push_back("left down"); }
    void RightDown(int32_t, int32_t) override { calls.push_back("right down"); }
    void RightUp(int32_t, int32_t) override { calls.push_back("right up"); }
    void LeftUp(int32_t, int32_t) override { calls.push_back("left up"); }
    std::vector<std::string> calls;
  } spy;
  const int slot = GetUiApp().AddPointerListener(&spy);
  PointerState right = At(5, 5);
  right.right = true;
  Report(right);
  Report(At(5, 5, true));
  Report(At(5, 5));
  EXPECT_EQ(spy.calls, (std::vector<std::string>{"right down", "left down", "right up", "left up", "move"}));
  GetUiApp().RemovePointerListener(slot, &spy);
}

TEST_F(InputTest, KeysClimbFromTheFocusedViewAndFollowTheKeyRedirect) {
  Ref<Recorder> inner = MakeRef<Recorder>(a->GetView(), "inner", &log);
  GetUiApp().AddToFocusGroups(inner->GetView(), true);
  group().SetFocus(inner->GetView());
  log.clear();
  a->takes_keys = true;
  keys.keys = {Key(4)};
  GetUiApp().PollKeyboard();
  EXPECT_EQ(log, (Log{"inner key4", "a key4"}));

  // With the redirect the next entry (none after the newest: the focused view itself) is asked first.
  log.clear();
  group().SetFocus(a->GetView());
  a->GetView()->SetKeyRedirect(true);
  a->takes_keys = false;
  keys.keys = {Key(4)};
  GetUiApp().PollKeyboard();
  EXPECT_EQ(log, (Log{"inner blur", "a focus", "b key4"}));

  // The next entry is the next view that still exists; the climb still starts above the focused view.
  GetDesktopElement().desktop_view()->RemoveChild(b->GetView());
  log.clear();
  keys.keys = {Key(4)};
  GetUiApp().PollKeyboard();
  EXPECT_EQ(log, (Log{"inner key4"}));
}

TEST_F(InputTest, FocusCandidatesDoNotWrapAndRunsKeepTheGroupWhole) {
  Ref<Recorder> c = MakeRef<Recorder>(GetDesktopElement().desktop_view(), "c", &log);
  Ref<Recorder> d = MakeRef<Recorder>(GetDesktopElement().desktop_view(), "d", &log);
  CView* views[] = {c->GetView(), d->GetView()};
  group().SetFocus(a->GetView());
  EXPECT_EQ(group().FindFocusCandidate(FocusCandidate::kOlder), nullptr);
  EXPECT_EQ(group().FindFocusCandidate(FocusCandidate::kNewer), b->GetView());

  group().InsertRunAfter(a->GetView(), views);  // a c d b
  EXPECT_EQ(group().size(), 4);
  EXPECT_EQ(group().FindFocusCandidate(FocusCandidate::kNewer), c->GetView());
  CView* reordered[] = {d->GetView(), c->GetView()};
  group().ReorderRun(reordered);  // a d c b
  EXPECT_EQ(group().FindFocusCandidate(FocusCandidate::kNewer), d->GetView());
  group().SetFocus(c->GetView());
  group().RemoveRunAfter(a->GetView(), reordered);  // a b, and c loses the focus
  EXPECT_EQ(group().size(), 2);
  EXPECT_EQ(group().focused(), nullptr);
  EXPECT_EQ(group().FindFocusCandidate(FocusCandidate::kNewest), b->GetView());

  // A view that is not focusable does not take the focus from the focused one.
  group().SetFocus(a->GetView());
  group().Add(b->GetView(), false);
  group().SetFocus(b->GetView());
  EXPECT_EQ(group().focused(), a->GetView());
  // Destroyed views leave the group.
  GetDesktopElement().desktop_view()->RemoveChild(a->GetView());
  a.reset();
  EXPECT_EQ(group().focused(), nullptr);
  EXPECT_EQ(group().size(), 1);
}

TEST_F(InputTest, TimersCatchUpWithoutDrifting) {
  struct Counter final : CPeriodicTimer {
    void Tick() override { ++ticks; }
    int ticks = 0;
  };
  // The application keeps a timer for its whole life, so this one lives as long.
  static Counter counter;
  GetUiApp().AddPeriodicTimer(&counter, 100);
  clock.Advance(350);
  GetUiApp().RunTimers();
  EXPECT_EQ(counter.ticks, 3);
  clock.Advance(49);
  GetUiApp().RunTimers();
  EXPECT_EQ(counter.ticks, 3);
  clock.Advance(1);
  GetUiApp().RunTimers();
  EXPECT_EQ(counter.ticks, 4);
}

TEST_F(InputTest, ViewAndCallbackTimersCountTicksAndEndWithTheirTarget) {
  CTimerManager& timers = GetTimerManager();
  EXPECT_EQ(timers.AddViewTimer(a->GetView(), 10, 7), 0u);
  const uint32_t callback = timers.AddCallbackTimer(b.get(), 2);
  EXPECT_EQ(callback, kCallbackTimerBit);
  for (int i = 0; i < 20; ++i) timers.Tick();
  EXPECT_EQ(std::count(log.begin(), log.end(), "a timer7"), 2);
  EXPECT_EQ(std::count(log.begin(), log.end(), "b callback"), 10);
  timers.Release(callback);
  timers.Release(kNoTimer);
  GetDesktopElement().desktop_view()->RemoveChild(a->GetView());
  a.reset();
  log.clear();
  for (int i = 0; i < 20; ++i) timers.Tick();
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(timers.IsActive(0));

  for (int i = 0; i < CTimerManager::kSlots; ++i) EXPECT_NE(timers.AddCallbackTimer(b.get(), 1), kNoTimer);
  EXPECT_EQ(timers.AddCallbackTimer(b.get(), 1), kNoTimer);
}

TEST_F(InputTest, AModalLoopWithTheSinglePassFlagMakesOnePass) {
  ModalSinglePass = true;
  GetUiApp().RunModalLoop();
  ModalSinglePass = false;
  EXPECT_EQ(host.passes, 0);  // the modal loop does no page switch
  GetUiApp().CloseModal();
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(InputTest, CancellingGesturesReleasesWithoutAClickAndDropsTrackers) {
  Report(At(10, 10, true));
  CDragTracker tracker;
  tracker.SetTarget(b->GetView());
  tracker.Press();
  ASSERT_GT(tracker.slot(), 0);
  log.clear();
  GetUiApp().CancelPointerGestures();
  EXPECT_EQ(log, (Log{"a up 0,0"}));
  EXPECT_FALSE(tracker.IsActive());
  EXPECT_EQ(GetPointerDispatcher().pressed(), nullptr);
  // The release that follows finds nothing pressed.
  Report(At(10, 10));
  EXPECT_EQ(std::count(log.begin(), log.end(), "a click 10,10"), 0);
}

}  // namespace
}  // namespace kova::toolkit
