#include <gtest/gtest.h>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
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
