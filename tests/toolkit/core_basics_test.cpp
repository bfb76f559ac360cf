#include <gtest/gtest.h>

#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/dirty_rect_list.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/ref.h"
#include "toolkit/core/ui_clock.h"

namespace kova::toolkit {
namespace {

TEST(Lifetime, WeakReferencesReadNullOnceTheObjectIsGone) {
  struct Thing : CRefCounted {};
  WeakRef<Thing> weak;
  {
    Ref<Thing> strong = MakeRef<Thing>();
    weak = strong.get();
    Ref<Thing> second = weak.lock();
    EXPECT_EQ(strong->ref_count(), 2);
    EXPECT_EQ(weak.get(), strong.get());
  }
  EXPECT_EQ(weak.get(), nullptr);
  EXPECT_FALSE(weak.lock());
}

TEST(UiClock, ConvertsCounterValuesExactly) {
  test::VirtualClock clock;
  SetClockSource(&clock);
  const uint64_t f = GetTscFrequency();
  EXPECT_EQ(f, 1'000'000'000u);
  const struct {
    uint64_t ticks, ms, ns;
  } cases[] = {
      {f, 1000, 1'000'000'000},
      {f / 2, 500, 500'000'000},
      {0, 0, 0},
      {1234 * f + f / 4, 1'234'250, 1'234'250'000'000},
      {~0ull, 18'446'744'073'709, 18'446'744'073'709'551'615ull},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TicksToMilliseconds(c.ticks), c.ms) << c.ticks;
    EXPECT_EQ(TicksToNanoseconds(c.ticks), c.ns) << c.ticks;
  }
  SetClockSource(nullptr);
}

TEST(DirtyRectList, MergesOverlapsUntilTheEntriesAreDisjoint) {
  const Rect screen{0, 0, 100, 100};
  const struct {
    std::vector<Rect> added;
    std::vector<Rect> expected;
  } cases[] = {
      {{{10, 10, 20, 20}, {15, 15, 30, 30}}, {{10, 10, 30, 30}}},
      {{{10, 10, 20, 20}, {20, 10, 30, 20}}, {{10, 10, 20, 20}, {20, 10, 30, 20}}},  // touching stays apart
      {{{-50, -50, -10, -10}}, {}},                                                  // off screen
      {{{90, 90, 150, 150}}, {{90, 90, 100, 100}}},                                  // half off: clipped
      // The new rectangle meets the first; the grown one then meets the second, which it did not meet before.
      {{{0, 0, 10, 10}, {20, 0, 30, 10}, {5, 5, 15, 15}, {12, 0, 22, 3}}, {{0, 0, 30, 15}}},
  };
  for (const auto& c : cases) {
    DirtyRectList list;
    for (const Rect& r : c.added) list.Add(r, screen);
    ASSERT_EQ(list.size(), static_cast<int>(c.expected.size()));
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(list.rects()[i], c.expected[i]);
    for (const Rect& a : list.rects()) {
      for (const Rect& b : list.rects()) EXPECT_TRUE(&a == &b || !a.Overlaps(b));
    }
  }
}

TEST(DirtyRectList, TheFortyFirstDisjointAreaBecomesTheWholeScreen) {
  const Rect screen{0, 0, 1000, 100};
  DirtyRectList list;
  for (int i = 0; i < 40; ++i) list.Add(Rect::FromSize(static_cast<float>(i) * 20.0f, 0, 10, 10), screen);
  EXPECT_EQ(list.size(), 40);
  list.Add(Rect::FromSize(900, 50, 10, 10), screen);
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list.rects()[0], screen);
}

TEST(UpdateQueue, RunsWhatInvokedFunctorsMarkAndSurvivesTheirDestruction) {
  std::vector<int> order;
  // The list is newest first: `first` is walked, then `second`, then `doomed`, which `first` destroys.
  Ref<CEventFunctor> doomed = MakeRef<CCallbackFunctor>([&] { order.push_back(99); });
  Ref<CEventFunctor> second = MakeRef<CCallbackFunctor>([&] { order.push_back(2); });
  Ref<CEventFunctor> first = MakeRef<CCallbackFunctor>([&] {
    order.push_back(1);
    doomed.reset();
    second->SetPending();
  });
  first->SetPending();
  doomed->SetPending();
  GetUpdateQueue().RunPending();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_FALSE(GetUpdateQueue().IsPending());

  // A functor that the walk has passed, marked again, runs in a second walk of the same call.
  order.clear();
  Ref<CEventFunctor> passed;
  Ref<CEventFunctor> marker = MakeRef<CCallbackFunctor>([&] { passed->SetPending(); });
  passed = MakeRef<CCallbackFunctor>([&] { order.push_back(3); });
  marker->SetPending();
  GetUpdateQueue().RunPending();
  EXPECT_EQ(order, (std::vector<int>{3}));
}

}  // namespace
}  // namespace kova::toolkit
