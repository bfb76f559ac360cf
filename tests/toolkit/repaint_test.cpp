// The incremental screen (dirty layers, dirty areas, partial blits) must always equal a full repaint.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "SkCanvas.h"
#include "SkPaint.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/render_manager.h"
#include "toolkit/core/view.h"

namespace kova::toolkit {
namespace {

// Paints its "text" as a row of bars whose heights follow the characters, so that a changed text changes pixels.
class BarText final : public CElement {
 public:
  explicit BarText(CView* parent) { CreateView(parent)->SetHasContent(true); }
  void SetText(std::string text) {
    text_ = std::move(text);
    GetView()->Invalidate();
  }
  void Paint(SkCanvas& canvas) override {
    SkPaint paint;
    // The colour is translucent, so bars painted twice without clearing what lies below come out
    // different from bars painted once.
    paint.setColor(0xC0FFFFFF);
    paint.setAntiAlias(true);
    for (size_t i = 0; i < text_.size(); ++i) {
      // The ten digits all get different heights: "0" is 48, and 48 % 17 + 2 is 16, while "3" is
      // 51 and gives 2.
      const float h = static_cast<float>(text_[i] % 17 + 2);
      canvas.drawRect(SkRect::MakeXYWH(2 + 5.0f * static_cast<float>(i), 2, 4, h), paint);
    }
  }

 private:
  std::string text_;
};

// Builds a random view tree and changes it at random. Only weak references are held, so the test
// keeps no removed view alive; in return, Forget must follow each removal before the lists are
// used again.
class RepaintTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  RepaintTest() : ToolkitFixture(240, 180) { GetDesktopElement().desktop_view()->SetBgColour(0xFF2B2C2D); }

  void AddRandomView() {
    std::vector<CView*> parents{GetDesktopElement().desktop_view()};
    for (const WeakRef<CView>& v : views) parents.push_back(v.get());
    // The desktop is always a candidate, and so is each earlier view, which lets the tree grow to
    // any depth.
    CView* parent = parents[Pick(parents.size())];
    CView* view;
    if (Pick(3) == 0) {
      Ref<BarText> text = MakeRef<BarText>(parent);
      texts.push_back(text.get());
      view = text->GetView();
    } else {
      view = CView::Create(parent).get();
      // Opaque, half and quarter transparent colours, and 0 for no visible background, so that
      // what lies behind a view matters too.
      const uint32_t colours[] = {0xFFE05050, 0x8050E050, 0x405050E0, 0xFFF2B700, 0};
      view->SetBgColour(colours[Pick(5)]);
    }
    // Bounds may hang over the edges: on the 240 pixel wide desktop, x 200 with width 90 reaches
    // 290.
    view->SetBounds(Range(-20, 200), Range(-20, 150), Range(1, 90), Range(1, 70));
    if (Pick(4) == 0) view->SetClipChildren(true);
    views.push_back(view);
  }

  void RandomChange() {
    // A removal can leave no views, and Pick needs at least one to choose from.
    if (views.empty()) return AddRandomView();
    CView* v = views[Pick(views.size())].get();
    // Pick(11) yields 0 to 10, and 10 falls to the default, which adds a view.
    switch (Pick(11)) {
      case 0:
        v->SetX(Range(-40, 230));
        break;
      case 1:
        v->SetY(Range(-40, 170));
        break;
      case 2:
        v->SetVisible(!v->IsVisible());
        break;
      case 3:
        v->SetAlpha(static_cast<uint8_t>(Range(0, 255)));
        break;
      case 4:
        // Changes any of the texts, not necessarily one belonging to v.
        if (!texts.empty()) texts[Pick(texts.size())]->SetText(std::to_string(rng()));
        break;
      case 5: {
        // Removal takes the subtree with it.
        v->GetParent()->RemoveChild(v);
        // Descendants of v may be gone as well; their references would give null at the next pick.
        Forget();
        break;
      }
      case 6:
        v->SetWidth(Range(0, 100));
        break;
      case 7:
        v->SetRotation(Range(-60, 60));
        v->SetPivotX(v->GetWidth() / 2);
        break;
      case 8:
        v->BringToFront();
        break;
      case 9:
        // Subtree caches and alignments come and go, anywhere in the tree.
        if (Pick(2) == 0) {
          v->SetCacheSubtree(Pick(2) == 0);
        } else {
          v->SetAlign(static_cast<Align>(Pick(4)), static_cast<Align>(Pick(4)));
        }
        break;
      default:
        AddRandomView();
        break;
    }
  }

  // Drops the views that no longer exist.
  void Forget() {
    std::erase_if(views, [](const WeakRef<CView>& v) { return !v; });
    std::erase_if(texts, [](const WeakRef<BarText>& t) { return !t; });
  }

  // n must be at least 1: for 0, n - 1 wraps round to the largest size_t.
  size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }
  int32_t Range(int32_t low, int32_t high) { return std::uniform_int_distribution<int32_t>(low, high)(rng); }

  std::mt19937 rng;
  std::vector<WeakRef<CView>> views;
  std::vector<WeakRef<BarText>> texts;
};

// Fixed seeds make a failure repeatable with the same standard library; the message names the seed
// and step to look at.
TEST_F(RepaintTest, AfterAnySequenceOfChangesTheScreenEqualsAFullRepaint) {
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    rng.seed(seed);
    for (int i = 0; i < 8; ++i) AddRandomView();
    Render();
    for (int step = 0; step < 250; ++step) {
      // One to four changes share a frame, so their dirty areas have to be combined correctly.
      const int changes = static_cast<int>(Pick(4)) + 1;
      for (int c = 0; c < changes; ++c) RandomChange();
      Render();
      // Compares after steps 4, 9, 14 and so on. A full repaint would wipe out earlier errors, so
      // five incremental frames build up before each one.
      if (step % 5 != 4) continue;
      // Has to be a copy, because the full repaint draws into the same frame buffer.
      const std::vector<efi::BltPixel> incremental = screen.pixels();
      GetRenderManager().RepaintAll();
      Render();
      size_t differing = 0;
      for (size_t p = 0; p < incremental.size(); ++p) differing += incremental[p] == screen.pixels()[p] ? 0 : 1;
      ASSERT_EQ(differing, 0u) << "seed " << seed << ", step " << step;
    }
    while (CView* first = GetDesktopElement().desktop_view()->GetFirstChild()) {
      GetDesktopElement().desktop_view()->RemoveChild(first);
    }
    // The references are dropped with the tree, so the next seed starts from the bare desktop.
    views.clear();
    texts.clear();
    Render();
  }
}

}  // namespace
}  // namespace kova::toolkit
