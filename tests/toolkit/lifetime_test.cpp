// Handlers that tear down what called them: the callers hold what they call and look again afterwards.

#include <gtest/gtest.h>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/pointer_dispatcher.h"
#include "toolkit/core/timer_manager.h"

namespace kova::toolkit {
namespace {

using test::At;
using test::Key;
using test::Log;
using test::Recorder;

class LifetimeTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  // A page on the desktop with one control at (10, 10, 50, 50), focused.
  LifetimeTest() { BuildPage(); }
  void BuildPage() {
    page = CView::Create(GetDesktopElement().desktop_view()).get();
    page->SetBounds(0, 0, 320, 240);
    WeakRef<Recorder> made = MakeRef<Recorder>(page, "control", &log).get();
    control = made;
    control->GetView()->SetBounds(10, 10, 50, 50);
    control->GetView()->SetBgColour(0xFF808080);
    GetUiApp().ClearFocusGroups();
    GetUiApp().AddToFocusGroups(control->GetView(), true);
    GetUiApp().FocusFirstInGroups();
  }
  void DropPage() { GetDesktopElement().desktop_view()->RemoveChild(page); }
  void Click(uint32_t x, uint32_t y) {
    pointer.reports.push_back(At(x, y, true));
    pointer.reports.push_back(At(x, y));
    Pass();
    Pass();
  }

  Log log;
  CView* page = nullptr;
  WeakRef<Recorder> control;
};

TEST_F(LifetimeTest, AControlThatDestroysItselfFromAnyPointerHandler) {
  for (const char* when : {"down", "up", "click"}) {
    BuildPage();
    Recorder* c = control.get();
    c->on_click = [&] { DropPage(); };
    if (std::string(when) != "click") {
      // Destroy from the press or the release, by a key handler stand-in: the page goes while the call runs.
      c->on_click = nullptr;
      struct Dropper final : Recorder {
        Dropper(CView* parent, Log* log, std::string when, std::function<void()> drop)
            : Recorder(parent, "dropper", log), when_(std::move(when)), drop_(std::move(drop)) {}
        void OnLButtonDown(const PointerEvent& e) override {
          Recorder::OnLButtonDown(e);
          if (when_ == "down") drop_();
        }
        void OnLButtonUp(const PointerEvent& e) override {
          Recorder::OnLButtonUp(e);
          if (when_ == "up") drop_();
        }
        std::string when_;
        std::function<void()> drop_;
      };
      Ref<Dropper> d = MakeRef<Dropper>(page, &log, when, [&] { DropPage(); });
      d->GetView()->SetBounds(100, 10, 50, 50);
      d.reset();
      Click(110, 20);
    } else {
      Click(20, 20);
    }
    EXPECT_FALSE(control) << when;
    EXPECT_EQ(GetPointerDispatcher().pressed(), nullptr);
    EXPECT_EQ(GetPointerDispatcher().focus_group().focused(), nullptr);
    Render();
  }
}

TEST_F(LifetimeTest, AHandlerThatOpensADialogWhichRebuildsThePage) {
  WeakRef<Recorder> ok;
  control->on_click = [&] {
    // The dialog: a box over the page with one button, run in a nested loop until the button closes it.
    CView* dialog = CView::Create(GetDesktopElement().desktop_view()).get();
    dialog->SetBounds(150, 100, 100, 100);
    dialog->SetBgColour(0xFF202020);
    ok = MakeRef<Recorder>(dialog, "ok", &log).get();
    ok->GetView()->SetBounds(10, 10, 30, 30);
    ok->on_click = [&, dialog] {
      DropPage();
      GetDesktopElement().desktop_view()->RemoveChild(dialog);
      BuildPage();
      GetUiApp().CloseModal();
    };
    pointer.reports.push_back(At(170, 120, true));
    pointer.reports.push_back(At(170, 120));
    GetUiApp().RunModalLoop();
    log.push_back("dialog closed");
  };
  WeakRef<Recorder> first = control;
  Click(20, 20);
  EXPECT_FALSE(first);
  EXPECT_FALSE(ok);
  ASSERT_TRUE(control);
  EXPECT_NE(control.get(), first.get());
  EXPECT_EQ(std::count(log.begin(), log.end(), "dialog closed"), 1) << ::testing::PrintToString(log);
  EXPECT_EQ(GetPointerDispatcher().focus_group().focused(), control->GetView());
}

TEST_F(LifetimeTest, AKeyHandlerThatRebuildsThePage) {
  CView* old_page = page;
  Ref<Recorder> outer = MakeRef<Recorder>(page, "outer", &log);
  // The control sits in `outer`; the key climbs to `outer` after the control declines it, and the control's own
  // handler has already replaced the page by then.
  CView* inner_parent = outer->GetView();
  Ref<Recorder> inner = MakeRef<Recorder>(inner_parent, "inner", &log);
  outer.reset();
  GetUiApp().AddToFocusGroups(inner->GetView(), true);
  GetUiApp().SetKeyFocus(inner->GetView());
  inner->on_key = [&, old_page](EngineAction) {
    GetDesktopElement().desktop_view()->RemoveChild(old_page);
    BuildPage();
    return false;
  };
  WeakRef<Recorder> inner_weak = inner.get();
  inner.reset();
  keys.keys = {Key(9)};
  Pass();
  EXPECT_FALSE(inner_weak);
  EXPECT_EQ(std::count(log.begin(), log.end(), "outer key9"), 0);
  ASSERT_TRUE(control);
  EXPECT_EQ(GetPointerDispatcher().focus_group().focused(), control->GetView());
  Render();
}

TEST_F(LifetimeTest, ATimerWhoseViewIsDestroyedInItsOwnTickEnds) {
  struct TimerSelfDestroy final : Recorder {
    using Recorder::Recorder;
    void OnTimer(uint32_t) override {
      if (CView* v = GetView()) v->GetParent()->RemoveChild(v);
    }
  };
  Ref<TimerSelfDestroy> doomed = MakeRef<TimerSelfDestroy>(page, "doomed", &log);
  const uint32_t handle = GetTimerManager().AddViewTimer(doomed->GetView(), 1, 0);
  WeakRef<TimerSelfDestroy> weak = doomed.get();
  doomed.reset();
  GetTimerManager().Tick();
  EXPECT_FALSE(weak);
  EXPECT_FALSE(GetTimerManager().IsActive(handle));
  GetTimerManager().Tick();
}

}  // namespace
}  // namespace kova::toolkit
