#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/animation.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/drag.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

struct Steps final : CAnimationClient {
  void OnAnimationStart(uint32_t) override { ++starts; }
  void OnAnimationFinish(uint32_t) override { ++finishes; }
  void AnimateStep(uint32_t, double p) override { progress.push_back(p); }
  int starts = 0, finishes = 0;
  std::vector<double> progress;
};

class MotionTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  void TickAt(uint64_t ms_since_start) {
    clock.Advance(ms_since_start - elapsed_);
    elapsed_ = ms_since_start;
    GetAnimationManager().OnEvent();
  }
  uint64_t elapsed_ = 0;
};

TEST_F(MotionTest, AnAnimationReportsProgressThenOneAndFinishes) {
  Steps steps;
  CAnimation animation(&steps, 0, EaseLinear);
  animation.SetDuration(400);
  animation.Start();
  EXPECT_TRUE(GetUiApp().IsEventRequested(UiEventId::kAnimate));
  TickAt(200);
  TickAt(400);
  EXPECT_EQ(steps.progress, (std::vector<double>{0.5, 1.0}));
  EXPECT_EQ(steps.finishes, 1);
  EXPECT_FALSE(animation.IsRunning());
  EXPECT_FALSE(GetAnimationManager().IsRunning());

  // Reversed: 1 - t during the run, 0 at the end.
  steps.progress.clear();
  elapsed_ = 0;
  animation.record().reverse = true;
  animation.Start();
  TickAt(100);
  TickAt(500);
  EXPECT_EQ(steps.progress, (std::vector<double>{0.75, 0.0}));

  // A restart keeps the slot.
  const int32_t slot = animation.slot();
  animation.Start();
  EXPECT_EQ(animation.slot(), slot);
}

TEST_F(MotionTest, AutoReverseNeverFinishesAndAPauseDelaysTheEnd) {
  Steps steps;
  CAnimation bouncing(&steps);
  bouncing.SetDuration(100);
  bouncing.record().auto_reverse = true;
  bouncing.Start();
  for (uint64_t t = 50; t <= 500; t += 50) TickAt(t);
  EXPECT_TRUE(bouncing.IsRunning());
  EXPECT_EQ(steps.finishes, 5);
  bouncing.Stop();

  Steps paused_steps;
  CAnimation paused(&paused_steps);
  paused.SetDuration(400);
  elapsed_ = 0;
  paused.Start();
  TickAt(100);
  paused.record().running = false;
  TickAt(150);
  paused.record().running = true;
  TickAt(450);  // paused from 150 to 450: 150 ms of progress
  TickAt(699);
  EXPECT_TRUE(paused.IsRunning());
  TickAt(700);
  EXPECT_EQ(paused_steps.finishes, 1);
  EXPECT_DOUBLE_EQ(paused_steps.progress[1], 0.375);
}

TEST_F(MotionTest, DuringTheDelayProgressRestsAtItsStart) {
  Steps steps;
  CAnimation delayed(&steps);
  delayed.SetDuration(100);
  delayed.record().delay = 200;
  delayed.Start();
  TickAt(50);
  TickAt(250);
  delayed.record().reverse = true;
  TickAt(260);
  EXPECT_EQ(steps.progress, (std::vector<double>{0.0, 0.5, 0.4}));
}

TEST_F(MotionTest, AClientMayDestroyItsAnimationFromAStep) {
  struct SelfDestroying final : CAnimationClient {
    void AnimateStep(uint32_t, double) override { owned.reset(); }
    std::unique_ptr<CAnimation> owned;
  } client;
  client.owned = std::make_unique<CAnimation>(&client);
  client.owned->SetDuration(100);
  client.owned->Start();
  Steps other;
  CAnimation survivor(&other);
  survivor.SetDuration(100);
  survivor.Start();
  TickAt(50);
  TickAt(100);
  EXPECT_FALSE(client.owned);
  EXPECT_EQ(other.finishes, 1);
}

TEST(Easing, CurvesAtTheMiddle) {
  AnimationRecord record;
  record.progress = 0.5;
  EXPECT_DOUBLE_EQ(EaseLinear(record), 0.5);
  EXPECT_DOUBLE_EQ(EaseOutQuad(record), 0.75);
  EXPECT_DOUBLE_EQ(EaseInCubic(record), 0.125);
}

// Drags the pointer from x0 to the right in `moves` steps of `step` pixels, each `ms` apart, and releases.
class FlingTest : public MotionTest {
 protected:
  FlingTest() {
    content = CView::Create(GetDesktopElement().desktop_view()).get();
    content->SetBounds(0, 0, 100, 100);
    scroller.SetTarget(content);
  }
  void Drag(int32_t step, uint64_t ms, int moves, int32_t vertical_step = 0) {
    pointer.reports.push_back(test::At(100, 100, true));
    GetUiApp().PollPointer();
    scroller.Press();
    int32_t x = 100, y = 100;
    for (int i = 0; i < moves; ++i) {
      clock.Advance(ms);
      x += step;
      y += vertical_step;
      pointer.reports.push_back(test::At(static_cast<uint32_t>(x), static_cast<uint32_t>(y), true));
      GetUiApp().PollPointer();
    }
    pointer.reports.push_back(test::At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)));
    GetUiApp().PollPointer();
    scroller.Fling();
  }
  CView* content;
  CKineticScroller scroller{DragAxis::kHorizontal};
};

TEST_F(FlingTest, AFlingOf1400PixelsASecondTravels700PixelsInASecond) {
  Drag(14, 10, 6);  // 1400 px/s
  const int32_t start = content->GetX();
  EXPECT_EQ(start, 84);
  EXPECT_EQ(scroller.duration(), 1000u);
  EXPECT_EQ(scroller.stop_x(), start + 700);
  for (uint64_t t = 0; t <= 1000; t += 100) TickAt(elapsed_ + 100);
  EXPECT_EQ(content->GetX(), start + 700);
  EXPECT_FALSE(scroller.IsFlinging());
}

TEST_F(FlingTest, ASlowFlingTakesHalfASecondButStopsAtItsOwnDistance) {
  Drag(3, 10, 6);  // 300 px/s
  EXPECT_EQ(scroller.duration(), 500u);
  EXPECT_EQ(scroller.stop_x() - content->GetX(), 32);
}

TEST_F(FlingTest, FewMovesOrAShortDragGiveNoFling) {
  Drag(14, 10, 4);
  EXPECT_FALSE(scroller.IsFlinging());
  Drag(1, 1, 8);  // fast, but within 10 pixels of the press
  EXPECT_FALSE(scroller.IsFlinging());
}

TEST_F(FlingTest, StopsSnapToPages) {
  scroller.SetPageSize(200, 0);
  const struct {
    int32_t step;
    int32_t expected_stop;
  } cases[] = {{20, 1600}, {-20, -1600}, {15, 800}, {-15, -800}};  // from +-100 or +-75 by v^2 / 2800
  for (const auto& c : cases) {
    content->SetX(0);
    Drag(c.step, 10, 5);
    EXPECT_EQ(scroller.stop_x(), c.expected_stop) << c.step;
  }
}

TEST_F(FlingTest, ADragTrackerLeavesItsSlotWhenDestroyedMidDrag) {
  int slot = -1;
  {
    CDragTracker tracker;
    tracker.SetTarget(content);
    tracker.Press();
    slot = tracker.slot();
    EXPECT_GT(slot, 0);
  }
  // Another tracker gets the slot, and a report reaches no destroyed one.
  CDragTracker next;
  next.SetTarget(content);
  next.Press();
  EXPECT_EQ(next.slot(), slot);
  pointer.reports.push_back(test::At(130, 100, true));
  GetUiApp().PollPointer();
  next.Release();
  EXPECT_EQ(next.slot(), -1);
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(FlingTest, BoundsHoldTheFlingAndAnyLimitCountsEvenMinusOne) {
  DragBounds bounds;
  bounds.max_x = -1;  // a real limit, not "none"
  scroller.SetBounds(bounds);
  Drag(14, 10, 6);
  for (int i = 0; i < 12; ++i) TickAt(elapsed_ + 100);
  EXPECT_EQ(content->GetX(), -1);
}

TEST_F(MotionTest, AResizeTrackerFollowsThePointerWithinItsLimits) {
  CView* box = CView::Create(GetDesktopElement().desktop_view()).get();
  box->SetBounds(0, 0, 50, 50);
  CResizeTracker tracker;
  tracker.SetTarget(box);
  tracker.SetLimits(20, std::nullopt, 80, std::nullopt);
  pointer.reports.push_back(test::At(50, 50, true));
  GetUiApp().PollPointer();
  tracker.Press();
  const struct {
    uint32_t x, y;
    int32_t width, height;
  } moves[] = {{60, 70, 60, 70}, {200, 10, 80, 10}, {0, 50, 20, 50}};
  for (const auto& m : moves) {
    pointer.reports.push_back(test::At(m.x, m.y, true));
    GetUiApp().PollPointer();
    EXPECT_EQ(box->GetWidth(), m.width);
    EXPECT_EQ(box->GetHeight(), m.height);
  }
  pointer.reports.push_back(test::At(0, 50));
  GetUiApp().PollPointer();
  EXPECT_FALSE(tracker.IsActive());
}

}  // namespace
}  // namespace kova::toolkit
