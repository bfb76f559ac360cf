#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/separator_line_element.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

using test::Log;
using test::Recorder;

class ViewTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  CView* desktop() { return GetDesktopElement().desktop_view(); }
  CView* Child(CView* parent, int32_t x, int32_t y, int32_t w, int32_t h) {
    CView* v = CView::Create(parent).get();
    v->SetBounds(x, y, w, h);
    return v;
  }
};

TEST_F(ViewTest, GeometryReachesTheScreenPositionsOfTheSubtree) {
  CView* outer = Child(desktop(), 10, 20, 100, 100);
  CView* inner = Child(outer, 5, 6, 10, 10);
  EXPECT_EQ(inner->GetScreenX(), 15);
  EXPECT_EQ(inner->GetScreenY(), 26);
  outer->SetX(50);
  EXPECT_EQ(inner->GetScreenX(), 55);
  EXPECT_EQ(outer->GetOffsetXTo(*inner), 5);
  EXPECT_EQ(desktop()->FindById(0), desktop());
  inner->SetId(7);
  EXPECT_EQ(desktop()->FindById(7), inner);
}

TEST_F(ViewTest, SettingTheSameXStillFiresButDoesNotRefitTheParent) {
  CView* parent = Child(desktop(), 0, 0, 10, 10);
  parent->SetAutoSize(true);
  CView* child = Child(parent, 0, 0, 40, 30);
  EXPECT_EQ(parent->GetWidth(), 40);
  int fired = 0;
  child->AddEventListener(MakeRef<CCallbackFunctor>([&] { ++fired; }), view_event::kX);
  parent->SetWidth(5);
  child->SetX(0);
  GetUpdateQueue().RunPending();
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(parent->GetWidth(), 5);
  child->SetX(2);
  EXPECT_EQ(parent->GetWidth(), 42);
}

// A view event marks the listeners whose mask it meets; they run later, from the update queue, once each per walk.
TEST_F(ViewTest, ViewEventsReachTheListenersOfTheirBitsThroughTheQueue) {
  CView* view = Child(desktop(), 0, 0, 10, 10);
  view->SetBgColour(0xFF405060);    // a view with content: its repaint ends its dirty state
  Child(desktop(), 20, 0, 10, 10);  // so that bringing the view to the front moves it
  std::vector<std::string> heard;
  const struct {
    uint64_t mask;
    const char* name;
  } listeners[] = {{view_event::kX, "x"},
                   {view_event::kY, "y"},
                   {view_event::kWidth, "width"},
                   {view_event::kHeight, "height"},
                   {view_event::kDirty, "dirty"}};
  CEventFunctor* x_listener = nullptr;
  for (const auto& l : listeners) {
    CEventFunctor* added =
        view->AddEventListener(MakeRef<CCallbackFunctor>([&heard, name = l.name] { heard.push_back(name); }), l.mask);
    if (l.mask == view_event::kX) x_listener = added;
  }
  const struct {
    const char* what;
    std::function<void()> change;
    std::vector<std::string> heard;
  } cases[] = {
      {"to the front", [&] { view->BringToFront(); }, {"dirty", "x"}},
      {"re-arranged", [&] { view->Relayout(); }, {"dirty", "y"}},
      {"invalidated", [&] { view->Invalidate(); }, {"dirty"}},
      {"moved twice", [&] { view->SetX(3), view->SetX(4); }, {"x"}},
      {"x listener removed", [&] { view->RemoveEventListener(x_listener), view->BringToFront(); }, {"dirty"}},
  };
  for (const auto& c : cases) {
    Render();
    GetUpdateQueue().RunPending();
    heard.clear();
    c.change();
    EXPECT_TRUE(heard.empty()) << c.what << ": a listener never runs inside the change";
    GetUpdateQueue().RunPending();
    std::sort(heard.begin(), heard.end());
    EXPECT_EQ(heard, c.heard) << c.what;
  }
}

TEST_F(ViewTest, FittingIgnoresHiddenChildrenAndAddsTheAllowancesToTheWidth) {
  CView* parent = Child(desktop(), 0, 0, 0, 0);
  parent->SetFitAllowance(3, 4);
  Child(parent, 0, 0, 20, 20);
  CView* hidden = Child(parent, 0, 0, 90, 90);
  hidden->SetVisible(false);
  parent->SetAutoSize(true);
  parent->FitToContent();
  EXPECT_EQ(parent->GetWidth(), 27);
  EXPECT_EQ(parent->GetHeight(), 20);
}

TEST_F(ViewTest, AlignmentPlacesAViewInItsParent) {
  CView* parent = Child(desktop(), 0, 0, 100, 50);
  CView* v = Child(parent, 0, 0, 20, 10);
  v->SetHMargin(5);
  v->SetVMargin(5);
  const struct {
    Align h, v;
    int32_t x, y;
  } cases[] = {{Align::kStart, Align::kStart, 5, 5},
               {Align::kCentre, Align::kCentre, 40, 20},
               {Align::kEnd, Align::kEnd, 75, 35}};
  for (const auto& c : cases) {
    v->SetAlign(c.h, c.v);
    EXPECT_EQ(v->GetX(), c.x);
    EXPECT_EQ(v->GetY(), c.y);
  }
  v->SetWidth(120);  // wider than the parent, centred: negative
  v->SetAlign(Align::kCentre, Align::kNone);
  EXPECT_EQ(v->GetX(), -10);
}

TEST_F(ViewTest, HitTestingSeesTopmostInteractiveViewsAndRespectsClipping) {
  Log log;
  Ref<Recorder> below = MakeRef<Recorder>(desktop(), "below", &log);
  below->GetView()->SetBounds(0, 0, 50, 50);
  CView* plain = Child(desktop(), 0, 0, 50, 50);  // on top, but not interactive
  EXPECT_EQ(desktop()->ViewAt(10, 10, true), below->GetView());
  EXPECT_EQ(desktop()->ViewAt(10, 10, false), plain);
  CView* clipper = Child(desktop(), 100, 100, 20, 20);
  Ref<Recorder> sticking_out = MakeRef<Recorder>(clipper, "out", &log);
  sticking_out->GetView()->SetBounds(30, 0, 20, 20);
  EXPECT_EQ(desktop()->ViewAt(135, 105, true), sticking_out->GetView());
  clipper->SetClipChildren(true);
  EXPECT_NE(desktop()->ViewAt(135, 105, true), sticking_out->GetView());
}

TEST_F(ViewTest, AlphaMultipliesDownTheTree) {
  CView* parent = Child(desktop(), 0, 0, 10, 10);
  CView* child = Child(parent, 0, 0, 10, 10);
  parent->SetAlpha(128);
  child->SetAlpha(128);
  EXPECT_EQ(child->GetEffectiveAlpha(), 64);
}

TEST_F(ViewTest, PostEventReachesTheNearestOwnerAboveAndBroadcastEveryOwnerBelow) {
  Log log;
  Ref<Recorder> control = MakeRef<Recorder>(desktop(), "control", &log);
  CView* content = Child(control->GetView(), 0, 0, 10, 10);
  Ref<Recorder> row = MakeRef<Recorder>(content, "row", &log);
  row->GetView()->PostEvent(3);
  EXPECT_EQ(log, (Log{"control notify3"}));
  log.clear();
  control->GetView()->Broadcast(4);
  EXPECT_EQ(log, (Log{"control notify4", "row notify4"}));
}

TEST_F(ViewTest, FocusSearchFollowsTheCurrentChildAndSkipsHiddenOnes) {
  Log log;
  CView* list = Child(desktop(), 0, 0, 100, 100);
  Ref<Recorder> first = MakeRef<Recorder>(list, "first", &log);
  Ref<Recorder> second = MakeRef<Recorder>(list, "second", &log);
  Ref<Recorder> third = MakeRef<Recorder>(list, "third", &log);
  EXPECT_EQ(list->FindFocusableForward(list), first->GetView());
  first->GetView()->SetVisible(false);
  EXPECT_EQ(list->FindFocusableForward(list), second->GetView());
  EXPECT_EQ(list->FindFocusableBackward(list), third->GetView());
  second->GetView()->SetEnabled(false);
  EXPECT_EQ(list->FindFocusableForward(list->GetFirstChild()), third->GetView());
}

TEST_F(ViewTest, TheActivePathMarksTheDeepestCurrentChild) {
  Log log;
  CView* top = Child(desktop(), 0, 0, 100, 100);
  top->SetTracksActivePath(true);
  CView* middle = Child(top, 0, 0, 10, 10);
  CView* leaf = Child(middle, 0, 0, 10, 10);
  top->SetCurrentChild(middle);
  middle->SetCurrentChild(leaf);
  top->UpdateActivePath();
  EXPECT_EQ(top->GetActiveLeaf(), leaf);
  EXPECT_TRUE(leaf->IsActive());
  middle->RemoveChild(leaf);
  EXPECT_EQ(top->GetActiveLeaf(), nullptr);
  top->UpdateActivePath();
  EXPECT_EQ(top->GetActiveLeaf(), middle);
}

TEST_F(ViewTest, RemovingAViewDestroysItsSubtreeElementsAndFunctors) {
  Log log;
  CView* page = Child(desktop(), 0, 0, 100, 100);
  WeakRef<CElement> control = MakeRef<Recorder>(page, "control", &log).get();
  WeakRef<CView> grandchild = Child(control->GetView(), 0, 0, 5, 5);
  WeakRef<CEventFunctor> functor = page->AddEventListener(MakeRef<CCallbackFunctor>([] {}), view_event::kX);
  ASSERT_TRUE(control && grandchild && functor);
  desktop()->RemoveChild(page);
  EXPECT_FALSE(control);
  EXPECT_FALSE(grandchild);
  EXPECT_FALSE(functor);
}

TEST_F(ViewTest, BringingToFrontAndSendingToBackReorderTheChildren) {
  CView* a = Child(desktop(), 0, 0, 1, 1);
  CView* b = Child(desktop(), 0, 0, 1, 1);
  CView* c = Child(desktop(), 0, 0, 1, 1);
  a->BringToFront();
  EXPECT_EQ(desktop()->GetLastChild(), a);
  c->SendToBack();
  EXPECT_EQ(desktop()->GetFirstChild(), c);
  CView* order[] = {b, a, c};
  desktop()->ReorderChildren(order);
  EXPECT_EQ(desktop()->GetFirstChild(), b);
  EXPECT_EQ(b->GetNextSibling(), a);
  EXPECT_EQ(desktop()->GetLastChild(), c);
  EXPECT_EQ(desktop()->ChildCount(), 3);
}

TEST_F(ViewTest, HiddenAndOffScreenViewsGiveTheirLayersBack) {
  CView* v = Child(desktop(), 10, 10, 30, 30);
  v->SetBgColour(0xFF00FF00);
  Render();
  EXPECT_NE(v->GetLayer(), nullptr);
  v->SetX(-20);  // partly off the left edge
  Render();
  EXPECT_NE(v->GetLayer(), nullptr);
  v->SetX(-31);
  v->Invalidate();
  Render();
  EXPECT_EQ(v->GetLayer(), nullptr);
  v->SetX(10);
  Render();
  EXPECT_NE(v->GetLayer(), nullptr);
  EXPECT_EQ(screen.At(15, 15), (efi::BltPixel{0, 0xFF, 0, 0xFF}));
  // No layer for a size that is not positive.
  v->SetWidth(0);
  Render();
  EXPECT_EQ(v->GetLayer(), nullptr);
  EXPECT_EQ(v->GetPixels(), nullptr);
}

TEST_F(ViewTest, AnIdlePassBlitsNothing) {
  CView* v = Child(desktop(), 10, 10, 30, 30);
  v->SetBgColour(0xFF0000FF);
  Pass();
  screen.ResetCounts();
  Pass();
  Pass();
  EXPECT_EQ(screen.blit_count(), 0);
  v->SetX(11);
  Pass();
  EXPECT_EQ(screen.blit_count(), 1);
  EXPECT_EQ(screen.blitted_pixels(), 31u * 30u);
}

TEST_F(ViewTest, ARegionTakesInTheDirtyMarginAndStaysOnTheScreen) {
  const struct {
    int32_t x, y, width, height;
    bool margin_on;
    int32_t margin;
    Rect expected;  // empty: nothing recorded
  } cases[] = {
      {40, 50, 20, 10, false, 6, {40, 50, 60, 60}},
      {40, 50, 20, 10, true, 6, {34, 44, 66, 66}},
      {2, 3, 20, 10, true, 6, {0, 0, 28, 19}},     // clipped to the screen
      {-40, -40, 20, 20, true, 6, {}},             // wholly off the screen
      {-40, -40, 20, 20, true, 25, {0, 0, 5, 5}},  // its margin reaches in
  };
  for (const auto& c : cases) {
    CView* view = Child(desktop(), c.x, c.y, c.width, c.height);
    view->SetDirtyMargin(c.margin_on, c.margin);
    Pass();
    ASSERT_TRUE(GetRenderManager().dirty_rects().empty());
    view->InvalidateRegion();
    const auto rects = GetRenderManager().dirty_rects().rects();
    if (c.expected.IsEmpty()) {
      EXPECT_TRUE(rects.empty()) << c.x << "," << c.margin;
    } else {
      ASSERT_EQ(rects.size(), 1u) << c.x << "," << c.margin;
      EXPECT_EQ(rects[0], c.expected) << c.x << "," << c.margin;
    }
    desktop()->RemoveChild(view);
    Pass();
  }
}

TEST_F(ViewTest, TheBlitterRestoresOnlyWhatTheCurrentModeShares) {
  CScreenBlitter& blitter = GetScreenBlitter();
  Render();
  blitter.SaveScreen();
  screen.SetMode(100, 50);
  blitter.RestoreScreen();  // a 320 x 240 save into a 100 x 50 screen: the common part, no overrun
  EXPECT_EQ(screen.At(99, 49), (efi::BltPixel{0, 0, 0, 0xFF}));
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(ViewTest, SeparatorLinesFollowTheirStyle) {
  const struct {
    uint32_t style;
    int32_t x;            // a column to look at, in a 100 x 10 line at (0, 100)
    bool lit_left_of_it;  // whether the far left is brighter than x
  } cases[] = {{1, 50, false}, {4, 90, false}, {5, 10, true}};
  for (const auto& c : cases) {
    Ref<CSeparatorLineElement> line =
        MakeRef<CSeparatorLineElement>(desktop(), c.style, SeparatorOrientation::kHorizontal);
    line->GetView()->SetForeground(0xFFFFFFFF);
    line->GetView()->SetBounds(0, 100, 100, 10);
    Render();
    EXPECT_GT(screen.At(c.x, 105).red, 0) << c.style;
    if (c.style != 1) {
      EXPECT_EQ(screen.At(2, 105).red > screen.At(c.x, 105).red, c.lit_left_of_it) << c.style;
    }
    desktop()->RemoveChild(line->GetView());
    Render();
  }
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

// Stacks the visible children from the top, counting how often it runs.
class CountingStack final : public CLayout {
 public:
  void Arrange(CView& view) override {
    ++arranged;
    int32_t y = 0;
    for (CView* c = view.GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
      if (!c->IsVisible()) continue;
      c->SetY(y);
      y += c->GetHeight();
    }
  }
  void ChildRemoved(CView&, CView& child) override { removed.push_back(child.GetId()); }
  int arranged = 0;
  std::vector<int32_t> removed;
};

TEST_F(ViewTest, ALayoutArrangesOnceForAChangeAndHearsOfRemovalsFirst) {
  CView* list = Child(desktop(), 0, 0, 100, 300);
  std::vector<CView*> rows;
  for (int i = 0; i < 5; ++i) {
    rows.push_back(Child(list, 0, 0, 100, 20));
    rows.back()->SetId(i);
  }
  const Ref<CountingStack> layout = MakeRef<CountingStack>();
  list->SetLayout(layout);
  EXPECT_EQ(rows[4]->GetY(), 80);
  // Hiding a row re-arranges the list once; the rows that the layout moves do not arrange it again.
  layout->arranged = 0;
  rows[1]->SetVisible(false);
  EXPECT_EQ(rows[2]->GetY(), 20);
  EXPECT_LE(layout->arranged, 2);
  list->RemoveChild(rows[3]);
  EXPECT_EQ(layout->removed, (std::vector<int32_t>{3}));
  EXPECT_EQ(list->ChildCount(), 4);
  // A list that fits its content fits once the layout is done, to the rows' final places.
  list->SetAutoHeight(true);
  list->Relayout();
  EXPECT_EQ(list->GetHeight(), 60);
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(ViewTest, ACachedSubtreeCompositesAsItsViewsWould) {
  const auto build = [&](int32_t x) {
    CView* box = Child(desktop(), x, 10, 60, 60);
    box->SetBgColour(0xFF405060);
    CView* inner = Child(box, 10, 10, 30, 30);
    inner->SetBgColour(0x80F2B700);
    inner->SetAlpha(200);
    return box;
  };
  CView* plain = build(0);
  CView* cached = build(100);
  cached->SetCacheSubtree(true);
  Render();
  for (int32_t y = 10; y < 70; y += 7) {
    for (int32_t x = 0; x < 60; x += 7) EXPECT_EQ(screen.At(x, y), screen.At(x + 100, y)) << x << "," << y;
  }
  // The cached subtree fades as one; its own alpha is applied once.
  plain->SetAlpha(128);
  cached->SetAlpha(128);
  Render();
  EXPECT_EQ(screen.At(3, 13), screen.At(103, 13));
  // A change below a cached view shows after the next pass.
  cached->GetFirstChild()->SetBgColour(0xFFFF0000);
  cached->GetFirstChild()->SetAlpha(255);
  cached->SetAlpha(255);
  Render();
  EXPECT_EQ(screen.At(125, 25), (efi::BltPixel{0, 0, 0xFF, 0xFF}));
}

TEST(BoxBlur, AveragesOverTwentyOnePixelsAndMakesThePixelsOpaque) {
  std::vector<uint32_t> pixels(size_t{41} * 41, 0x00000000);
  pixels[20 * 41 + 20] = 0x00FFFFFF;  // one white dot in the middle
  BoxBlur(pixels.data(), 41, 41);
  EXPECT_EQ(pixels[20 * 41 + 20], 0xFF000000u);  // 255 / 21 / 21 rounds down to 0 on both passes
  std::vector<uint32_t> stripe(size_t{41} * 41, 0);
  for (int y = 0; y < 41; ++y) stripe[y * 41 + 20] = 0x00D20000;  // a vertical red line of 210
  BoxBlur(stripe.data(), 41, 41);
  EXPECT_EQ(stripe[20 * 41 + 20], 0xFF0A0000u);  // 210 / 21 = 10 across, unchanged down
  EXPECT_EQ(stripe[20 * 41 + 30], 0xFF0A0000u);
  EXPECT_EQ(stripe[20 * 41 + 31], 0xFF000000u);
}

// A view that blurs what lies beneath it: the screen under it is blurred once per pass, from that pass's picture, and
// the whole screen is copied, whatever area changed.
TEST_F(ViewTest, ABlurBehindViewBlursTheWholeScreenBeneathItOnce) {
  desktop()->SetBgColour(0xFF000000);
  Child(desktop(), 100, 0, 1, 240)->SetBgColour(0xFFD20000);  // a red line of 210
  CView* dot = Child(desktop(), 300, 200, 4, 4);
  dot->SetBgColour(0xFF000000);
  Child(desktop(), 0, 0, 320, 240)->SetBlurBehind(true);
  Render();
  constexpr efi::BltPixel kBlack{0, 0, 0, 0xFF};
  EXPECT_EQ(screen.At(100, 120), (efi::BltPixel{0, 0, 10, 0xFF}));  // 210 / 21 across, unchanged down
  EXPECT_EQ(screen.At(110, 120), (efi::BltPixel{0, 0, 10, 0xFF}));
  EXPECT_EQ(screen.At(111, 120), kBlack);

  // A change far from the line: all of the screen is composited and copied, and the line is not blurred again.
  screen.ResetCounts();
  dot->SetBgColour(0xFFFFFFFF);
  Pass();
  EXPECT_EQ(screen.blitted_pixels(), 320u * 240u);
  EXPECT_EQ(screen.At(302, 202), (efi::BltPixel{9, 9, 9, 0xFF}));  // 4 x 255 / 21 = 48 across, 4 x 48 / 21 down
  EXPECT_EQ(screen.At(100, 120), (efi::BltPixel{0, 0, 10, 0xFF}));
  EXPECT_EQ(screen.At(111, 120), kBlack);
}

}  // namespace
}  // namespace kova::toolkit
