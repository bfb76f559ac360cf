/*
 * Drives the toolkit's layouts and containers with keys, pointer reports and clock steps, then
 * checks where views lie, which one has the focus and what the action callbacks were told. The
 * container fixtures place a Recorder under the desktop as parent, and codes that a container
 * passes up land in its log. Settle runs the deferred listeners, while clock.Advance followed by
 * Pass moves animations, timers and queued pointer input. A parent view keeps its children alive,
 * so a test may drop its own Ref and still use the container until RemoveChild.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/containers/drag_container.h"
#include "toolkit/containers/horizontal_list.h"
#include "toolkit/containers/linear_container.h"
#include "toolkit/containers/page_container.h"
#include "toolkit/containers/popup_container.h"
#include "toolkit/containers/tree_node_container.h"
#include "toolkit/containers/vertical_list.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/timer_manager.h"

namespace kova::toolkit {
namespace {

using test::Log;
using test::Recorder;

// A focusable row of the given size: the plainest control that takes the focus.
Ref<CControl> Row(CView* parent, int32_t width, int32_t height) {
  // The parent's child list also holds the row, so callers may ignore the returned Ref.
  // Registration comes last, when the row is already focusable and in its normal state.
  Ref<CControl> row = MakeRef<CControl>(parent);
  row->GetView()->SetBounds(0, 0, width, height);
  row->SetFocusable(true);
  row->SetState(ControlState::kNormal);
  row->RegisterFocus();
  return row;
}

CView* Focused() { return GetUiApp().FindFocusCandidateInGroups(FocusCandidate::kFocused); }

class ContainersTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  ContainersTest() : test::ToolkitFixture(640, 480) {
    // The toolkit fixture is a base class, so the desktop exists by the time this body runs. The
    // name given here is the prefix of the log entries, for example \"page notify\" followed by
    // the code.
    parent = MakeRef<Recorder>(GetDesktopElement().desktop_view(), "page", &log);
    parent->GetView()->SetBounds(0, 0, 640, 480);
  }
  // Runs the deferred listeners, as the end of a pass does.
  void Settle() { GetUpdateQueue().RunPending(); }

  // The parent holds a pointer to this log, so the log is declared first and outlives it.
  Log log;
  Ref<Recorder> parent;
};

TEST(Layouts, FlowPlacesChildrenAroundEachOtherAndAroundPinnedOnes) {
  struct Box {
    int32_t x, y, width, height;
  };
  // In the first case the children start at the margin, 10, and 10 + 100 + 5 = 115. A third would
  // end at 320, past the width of 300, so it goes to the next row at 10 + 40 + 5 = 55. In the last
  // case the pinned child fills 0 to 50, so the free one starts at 55.
  const struct {
    const char* name;
    uint32_t mode;
    int32_t width, height, margin, gap;
    std::vector<Box> children;  // pinned children keep their x and y
    std::vector<bool> pinned;
    std::vector<std::pair<int32_t, int32_t>> expected;
  } cases[] = {
      {"rows wrap",
       0,
       300,
       200,
       10,
       5,
       {{0, 0, 100, 40}, {0, 0, 100, 40}, {0, 0, 100, 40}},
       {false, false, false},
       {{10, 10}, {115, 10}, {10, 55}}},
      {"bottom right", 3, 300, 200, 10, 5, {{0, 0, 100, 40}}, {false}, {{190, 160}}},
      {"pinned obstacle", 0, 300, 200, 0, 5, {{0, 0, 50, 50}, {0, 0, 40, 40}}, {true, false}, {{0, 0}, {55, 0}}},
  };
  for (const auto& c : cases) {
    const Ref<CView> view = CView::Create(nullptr);
    view->SetBounds(0, 0, c.width, c.height);
    const Ref<CFlowLayout> layout = MakeRef<CFlowLayout>();
    layout->SetLeftMargin(c.margin);
    layout->SetTopMargin(c.margin);
    layout->SetHorizontalGap(c.gap);
    layout->SetVerticalGap(c.gap);
    layout->SetMode(c.mode);
    std::vector<CView*> children;
    for (size_t i = 0; i < c.children.size(); ++i) {
      // The raw pointer outlives the temporary Ref because the parent view holds the child.
      CView* child = CView::Create(view.get()).get();
      child->SetBounds(c.children[i].x, c.children[i].y, c.children[i].width, c.children[i].height);
      child->SetLayoutExempt(c.pinned[i]);
      children.push_back(child);
    }
    // The layout is set after the children exist and places them at once; the positions are read
    // without running a pass.
    view->SetLayout(layout);
    for (size_t i = 0; i < children.size(); ++i) {
      EXPECT_EQ(children[i]->GetX(), c.expected[i].first) << c.name << " child " << i;
      EXPECT_EQ(children[i]->GetY(), c.expected[i].second) << c.name << " child " << i;
    }
  }
}

TEST(Layouts, ARemovedChildLeavesTheListAndTheOthersCloseUp) {
  const Ref<CView> column = CView::Create(nullptr);
  const Ref<CLinearLayout> layout = MakeRef<CLinearLayout>(true);
  layout->SetStartOffset(4);
  layout->SetSpacing(2);
  column->SetLayout(layout);
  std::vector<CView*> rows;
  for (int i = 0; i < 4; ++i) {
    CView* row = CView::Create(column.get()).get();
    row->SetHeight(10);
    // The layout was set before this row existed, so it has to be told about it. The height is set
    // first, since the places of later rows depend on it.
    column->NotifyChildAdded(row);
    rows.push_back(row);
  }
  // A hidden row takes no room but stays in the layout's list. Each visible row takes 10 + 2 = 12,
  // so row 3 now comes after two rows, at 28. Once row 1 is removed it moves to 16, while the
  // count of 3 still includes the hidden row.
  rows[2]->SetVisible(false);
  EXPECT_EQ(rows[3]->GetY(), 4 + 2 * 12);
  column->RemoveChild(rows[1]);
  EXPECT_EQ(layout->child_count(), 3);
  EXPECT_EQ(rows[3]->GetY(), 4 + 12);
  // Relinking in the list's order never brings the removed row back.
  layout->ReorderChildren(*column);
  EXPECT_EQ(column->ChildCount(), 3);
  EXPECT_EQ(column->GetFirstChild(), rows[0]);
}

TEST_F(ContainersTest, VerticalListScrollsTheFocusedRowIntoSightAndPagesByWholeRows) {
  const Ref<CVerticalListContainer> list = MakeRef<CVerticalListContainer>(parent->GetView());
  list->GetView()->SetBounds(0, 0, 200, 100);
  std::vector<Ref<CControl>> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(Row(list->GetContentView(), 200, 30));
  // The listeners deferred while the rows were added run before the content is measured: ten rows
  // of 30 make 300.
  Settle();
  CView* content = list->list_view();
  EXPECT_EQ(content->GetHeight(), 300);
  EXPECT_EQ(rows[3]->GetView()->GetY(), 90);
  GetUiApp().SetKeyFocus(rows[2]->GetView());
  EXPECT_EQ(list->GetView()->GetCurrentChild(), rows[2]->GetView());
  // Row 3 reaches below the viewport: down scrolls it in, to the bottom edge, in 100 ms.
  EXPECT_TRUE(list->HandleKey(EngineAction::kDown));
  EXPECT_EQ(Focused(), rows[3]->GetView());
  clock.Advance(150);
  Pass();
  // Row 3 spans 90 to 120 and the viewport ends at 100, so the content moves up by just the 20
  // that are out of sight.
  EXPECT_EQ(content->GetY(), -20);
  // Up moves the focus but reports not handled.
  EXPECT_FALSE(list->HandleKey(EngineAction::kUp));
  EXPECT_EQ(Focused(), rows[2]->GetView());
  // Page down with a row straddling the bottom edge scrolls to that row's top.
  content->SetY(0);
  // The content was put back to 0, so row 3, at 90 to 120, is the one cut by the bottom edge. The
  // page therefore moves by 90 and not by the full 100, and no row is skipped half seen.
  EXPECT_TRUE(list->HandleKey(EngineAction::kPageDown));
  EXPECT_EQ(content->GetY(), -90);
  EXPECT_EQ(Focused(), rows[4]->GetView());
  EXPECT_TRUE(list->HandleKey(EngineAction::kPageUp));
  EXPECT_EQ(content->GetY(), 0);
  // End focuses the last row; the thumb follows the content.
  EXPECT_TRUE(list->HandleKey(EngineAction::kEnd));
  clock.Advance(150);
  Pass();
  EXPECT_EQ(Focused(), rows[9]->GetView());
  EXPECT_EQ(content->GetY(), -200);
  CScrollBar::Thumb thumb{};
  ASSERT_TRUE(list->scroll_bar()->GetThumb(thumb));
  // Of the 300 pixels, 200 are out of sight. 200 * 100 / 300 is 66 in whole numbers, which leaves
  // a thumb of 34. With the content at its end the thumb starts at 66 and touches the foot of the
  // bar.
  EXPECT_EQ(thumb.length, 100 - 200 * 100 / 300);
  EXPECT_EQ(thumb.top, 100 - thumb.length);
}

TEST_F(ContainersTest, AListThatGrewShowsItsLastRowWithoutTakingTheFocus) {
  const Ref<CVerticalListContainer> list = MakeRef<CVerticalListContainer>(parent->GetView());
  list->GetView()->SetBounds(0, 0, 200, 100);
  std::vector<Ref<CControl>> rows;
  for (int i = 0; i < 10; ++i) rows.push_back(Row(list->GetContentView(), 200, 30));
  Settle();
  GetUiApp().SetKeyFocus(rows[2]->GetView());
  // End would move the focus to the last row. This action scrolls just as far, to 100 - 300 =
  // -200, but has to leave the user on row 2.
  EXPECT_TRUE(list->HandleKey(kShowLastRowAction));
  clock.Advance(150);
  Pass();
  EXPECT_EQ(list->list_view()->GetY(), -200);
  // The last row heard both focus notices: it is the list's current row, but the focus stays where it was.
  EXPECT_EQ(list->GetView()->GetCurrentChild(), rows[9]->GetView());
  EXPECT_FALSE(rows[9]->is_focused());
  EXPECT_EQ(Focused(), rows[2]->GetView());
}

TEST_F(ContainersTest, ScrollBarDrawsNoThumbWhenTheContentFits) {
  const Ref<CVerticalListContainer> list = MakeRef<CVerticalListContainer>(parent->GetView());
  // The height equals the three rows exactly, 3 * 30 = 90, which is the limit at which there is
  // still nothing to scroll.
  list->GetView()->SetBounds(0, 0, 200, 90);
  for (int i = 0; i < 3; ++i) Row(list->GetContentView(), 200, 30);
  Settle();
  CScrollBar::Thumb thumb{};
  EXPECT_FALSE(list->scroll_bar()->GetThumb(thumb));
  // The key counts as handled even though the content cannot move.
  EXPECT_TRUE(list->HandleKey(EngineAction::kPageDown));
  EXPECT_EQ(list->list_view()->GetY(), 0);
}

TEST_F(ContainersTest, PageRoutesArrowsByItsNavigationMode) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    uint32_t mode;
    bool top_level;
    uint32_t code;
    int from;        // focused row before the code
    int expected;    // focused row after it (-1: unchanged)
    bool passed_up;  // the ancestor heard the code
  } cases[] = {
      {1, false, control_event::kDown, 4, -1, true},   // exhausted: passed up
      {0, false, control_event::kDown, 4, 0, false},   // wraps
      {1, true, control_event::kDown, 4, 0, false},    // a top-level page wraps
      {6, false, control_event::kDown, 2, -1, false},  // mode 6 keeps up and down
      {6, false, control_event::kLeft, 0, -1, false},  // and an exhausted left
      {1, false, control_event::kUp, 3, 2, false},
      {7, false, control_event::kDown, 1, -1, true},   // mode 7 passes everything
      {2, false, control_event::kTab, 4, 0, false},    // row routing: tab wraps
      {2, false, control_event::kRight, 4, -1, true},  // right does not
  };
  for (const auto& c : cases) {
    log.clear();
    // A page directly under the desktop is a top-level page; the others sit under the recorder,
    // which can then tell whether a code was passed up.
    CView* host = c.top_level ? GetDesktopElement().desktop_view() : parent->GetView();
    const Ref<CPageContainer> page = MakeRef<CPageContainer>(host);
    page->GetView()->SetBounds(0, 0, 300, 300);
    // Attribute 353 carries the navigation mode and is set before the rows are added.
    const AttributeNode mode = NumberAttribute(353, c.mode, 4);
    page->SetProperties(std::span(&mode, 1));
    std::vector<Ref<CControl>> rows;
    for (int i = 0; i < 5; ++i) {
      rows.push_back(Row(page->GetContentView(), 100, 20));
      rows.back()->GetView()->SetY(i * 20);
    }
    GetUiApp().SetKeyFocus(rows[static_cast<size_t>(c.from)]->GetView());
    // Creating the page and moving the focus may write to the log too. It is emptied again here so
    // that it holds only what the code below causes.
    log.clear();
    page->OnNotify(c.code);
    const int expected = c.expected < 0 ? c.from : c.expected;
    EXPECT_EQ(Focused(), rows[static_cast<size_t>(expected)]->GetView()) << "mode " << c.mode << " code " << c.code;
    const bool heard = std::find(log.begin(), log.end(), "page notify" + std::to_string(c.code)) != log.end();
    // A top-level page does not have the recorder above it, so the log says nothing about whether
    // it passed the code on.
    if (!c.top_level) {
      EXPECT_EQ(heard, c.passed_up) << "mode " << c.mode << " code " << c.code;
    }
    // The page is taken out so that its rows are no longer focus candidates in the next case.
    host->RemoveChild(page->GetView());
  }
}

TEST_F(ContainersTest, PageSlidesHomeIn400MillisecondsAndFadesOut) {
  Ref<CPageContainer> page = MakeRef<CPageContainer>(GetDesktopElement().desktop_view());
  page->GetView()->SetBounds(0, 0, 640, 480);
  // The animation counts as running from this call on, before a pass has moved anything. The first
  // pass then puts the page a full width to the right, at 640.
  page->SyncScroll();
  EXPECT_FALSE(GetPageAnimationIdle());
  Pass();
  EXPECT_EQ(page->GetView()->GetX(), 640);
  clock.Advance(200);
  Pass();
  // Halfway through the time, only a place between start and end is checked, so the test does not
  // depend on the curve of the movement.
  EXPECT_GT(page->GetView()->GetX(), 0);
  EXPECT_LT(page->GetView()->GetX(), 640);
  clock.Advance(200);
  Pass();
  EXPECT_EQ(page->GetView()->GetX(), 0);
  EXPECT_TRUE(GetPageAnimationIdle());
  page->SetFadeOut(true);
  page->SyncScroll();
  clock.Advance(400);
  Pass();
  Pass();
  EXPECT_FALSE(page->GetView()->IsVisible());
  // After the fade the page is hidden, but its alpha is back at 255 and the fade flag is cleared.
  // Otherwise the next showing would start transparent or fade out again.
  EXPECT_EQ(page->GetView()->GetAlpha(), 255);
  EXPECT_FALSE(page->fade_out());
  // A page destroyed while it slides does not leave the refresh waiting.
  page->SyncScroll();
  EXPECT_FALSE(GetPageAnimationIdle());
  // The desktop still holds the page after the reset below, so the view pointer stays valid until
  // RemoveChild destroys the page in the middle of its slide. The idle state has to come back
  // then, as no later pass can finish that animation.
  CView* view = page->GetView();
  page.reset();
  GetDesktopElement().desktop_view()->RemoveChild(view);
  EXPECT_TRUE(GetPageAnimationIdle());
}

TEST_F(ContainersTest, PageKeysWrapPastGreyedEntriesAtTheEnds) {
  const Ref<CPageContainer> page = MakeRef<CPageContainer>(parent->GetView());
  const auto greyed = [&] {
    Ref<CControl> row = MakeRef<CControl>(page->GetView());
    row->SetFocusable(true);
    row->SetState(ControlState::kDisabled);
    row->RegisterFocus();
    return row;
  };
  // The creation order is the focus order here, so a greyed control lies at either end. Up from
  // the first usable control therefore has to pass both greyed ones before it wraps to the last
  // usable one.
  const Ref<CControl> before = greyed();
  const Ref<CControl> first = Row(page->GetView(), 100, 20);
  const Ref<CControl> last = Row(page->GetView(), 100, 20);
  const Ref<CControl> after = greyed();
  const struct {
    CView* from;
    EngineAction key;
    CView* to;
  } cases[] = {
      {first->GetView(), EngineAction::kUp, last->GetView()},
      {first->GetView(), EngineAction::kLeft, last->GetView()},
      {last->GetView(), EngineAction::kDown, first->GetView()},
      {last->GetView(), EngineAction::kTab, first->GetView()},
      {first->GetView(), EngineAction::kDown, last->GetView()},
  };
  for (const auto& c : cases) {
    GetUiApp().SetKeyFocus(c.from);
    EXPECT_TRUE(page->HandleKey(c.key));
    EXPECT_EQ(Focused(), c.to) << static_cast<int>(c.key);
  }
}

TEST_F(ContainersTest, PageHandsUnhandledKeysAndTicksToTheSetup) {
  Ref<CPageContainer> page = MakeRef<CPageContainer>(parent->GetView());
  std::vector<uint32_t> codes;
  page->SetActionId(5);
  EXPECT_FALSE(page->HandleKey(EngineAction::kEnter));  // no callback
  // The callback decides whether a key counts as handled: setting the number to 1 makes HandleKey
  // return true. Here it does so for Escape only, so Enter is reported but still comes back as not
  // handled.
  page->SetActionCallback([&](uint64_t, WidgetActionCode code, WidgetEventData* data) {
    codes.push_back(static_cast<uint32_t>(code));
    if (data != nullptr && code == static_cast<WidgetActionCode>(EngineAction::kEscape)) data->number = 1;
  });
  EXPECT_TRUE(page->HandleKey(EngineAction::kEscape));
  EXPECT_FALSE(page->HandleKey(EngineAction::kEnter));
  // The second value in each node is an interval in timer ticks. Over six ticks, an interval of 3
  // reports at ticks 3 and 6. Had the timer of 5 survived, there would be a third report.
  const AttributeNode ticks[] = {NumberAttribute(354, 5, 1), NumberAttribute(354, 3, 1)};
  page->SetProperties(ticks);  // the second timer replaces the first
  const uint32_t timer = page->timer_id();
  EXPECT_NE(timer, 0u);
  // Drops the codes that the two keys above reported, so only timer reports are compared.
  codes.clear();
  for (int i = 0; i < 6; ++i) {
    // One tick is advanced for each pass, so that every tick is handled on its own.
    clock.Advance(CTimerManager::kTickMilliseconds);
    Pass();
  }
  EXPECT_EQ(codes, (std::vector<uint32_t>{23, 23}));
  CView* view = page->GetView();
  page.reset();
  parent->GetView()->RemoveChild(view);
  // The timer must end with its page, or it would go on firing for an object that no longer
  // exists.
  EXPECT_FALSE(GetTimerManager().IsActive(timer));
}

TEST_F(ContainersTest, PopupKeepsTheFocusInsideAndWraps) {
  const Ref<CPopupContainer> popup = MakeRef<CPopupContainer>(parent->GetView());
  std::vector<Ref<CControl>> rows;
  for (int i = 0; i < 3; ++i) rows.push_back(Row(popup->GetContentView(), 100, 20));
  GetUiApp().SetKeyFocus(rows[2]->GetView());
  popup->OnNotify(control_event::kDown);
  // The popup wraps from its last row to its first and, below, back again with Up.
  EXPECT_EQ(Focused(), rows[0]->GetView());
  popup->OnNotify(control_event::kUp);
  EXPECT_EQ(Focused(), rows[2]->GetView());
  popup->OnNotify(control_event::kTab);
  EXPECT_EQ(Focused(), rows[0]->GetView());
  // With every row disabled there is no candidate left. The search has to end after going round
  // and leave the focus where it was.
  for (auto& row : rows) row->SetState(ControlState::kDisabled);
  popup->OnNotify(control_event::kDown);
  EXPECT_EQ(Focused(), rows[0]->GetView());
}

// A popup whose buttons lie in panels and rows, as the wizards' do: Tab, which each of them passes up, goes through
// all of them in their order and wraps, and never to a control outside.
TEST_F(ContainersTest, TabInAPopupGoesThroughTheControlsOfAllItsPanels) {
  // This control is registered before the popup's own and another one after them, so a Tab that
  // left the popup in either direction would land on one of the two.
  const Ref<CControl> outside = Row(parent->GetView(), 100, 20);
  const Ref<CPopupContainer> popup = MakeRef<CPopupContainer>(parent->GetView());
  popup->GetView()->SetBounds(0, 0, 400, 300);
  const Ref<CPageContainer> panel = MakeRef<CPageContainer>(popup->GetContentView());
  panel->GetView()->SetBounds(0, 0, 400, 300);
  const Ref<CPageContainer> row = MakeRef<CPageContainer>(panel->GetContentView());
  row->GetView()->SetBounds(0, 0, 400, 100);
  const Ref<CControl> first = Row(row->GetContentView(), 100, 20);
  const Ref<CControl> second = Row(row->GetContentView(), 100, 20);
  const Ref<CControl> next = Row(panel->GetContentView(), 100, 20);
  const Ref<CControl> after = Row(parent->GetView(), 100, 20);
  GetUiApp().SetKeyFocus(first->GetView());
  // The order runs through the inner row, then the panel around it, and wraps. The fourth step
  // shows that the walk goes on normally after wrapping.
  const CView* expected[] = {second->GetView(), next->GetView(), first->GetView(), second->GetView()};
  for (const CView* view : expected) {
    EXPECT_TRUE(Focused()->GetOwner()->HandleKey(EngineAction::kTab));
    // Listeners put off by the focus change run before the next key, as they would between two
    // real key presses.
    Settle();
    EXPECT_EQ(Focused(), view);
  }
  (void)outside;
  (void)after;
}

// The page shown: Tab, which the controls and the pages inside pass up, and Shift+Tab, which they leave, step through
// the whole focus order past greyed controls and wrap; the page's own rules may take the key first.
TEST_F(ContainersTest, TabAndShiftTabOnThePageShownStepThroughItsFocusOrder) {
  const Ref<CPageContainer> page = MakeRef<CPageContainer>(GetDesktopElement().desktop_view());
  page->GetView()->SetBounds(0, 0, 640, 480);
  const Ref<CPageContainer> row = MakeRef<CPageContainer>(page->GetContentView());
  row->GetView()->SetBounds(0, 0, 400, 100);
  const Ref<CControl> first = Row(row->GetContentView(), 100, 20);
  const Ref<CControl> greyed = Row(row->GetContentView(), 100, 20);
  greyed->SetState(ControlState::kDisabled);
  greyed->RegisterFocus();
  const Ref<CControl> second = Row(row->GetContentView(), 100, 20);
  const Ref<CControl> third = Row(page->GetContentView(), 100, 20);
  // As the key dispatch does: the focused control, then its ancestors until one takes the key.
  const auto press = [](EngineAction action) {
    // The Ref holds the starting view during the climb, since a handler may move the focus or
    // remove views.
    const Ref<CView> focused(Focused());
    for (CView* v = focused.get(); v != nullptr; v = v->GetParent()) {
      if (v->HandleKey(action)) return;
    }
  };
  GetUiApp().SetKeyFocus(first->GetView());
  // Tab from the first control skips the greyed one, reaches the second, goes on to the third
  // outside the inner row and then wraps. Shift+Tab walks the same circle backwards and skips the
  // greyed control too.
  const struct {
    EngineAction key;
    CView* to;
  } steps[] = {
      {EngineAction::kTab, second->GetView()},      {EngineAction::kTab, third->GetView()},
      {EngineAction::kTab, first->GetView()},       {EngineAction::kShiftTab, third->GetView()},
      {EngineAction::kShiftTab, second->GetView()}, {EngineAction::kShiftTab, first->GetView()},
  };
  for (const auto& step : steps) {
    press(step.key);
    Settle();
    EXPECT_EQ(Focused(), step.to) << static_cast<int>(step.key);
  }
  std::vector<uint32_t> codes;
  page->SetActionCallback([&](uint64_t, WidgetActionCode code, WidgetEventData* data) {
    codes.push_back(static_cast<uint32_t>(code));
    // Answering 1 claims the key, so the page does not step the focus. The two codes show that
    // both keys were offered to the callback first, in the order they were pressed.
    if (data != nullptr) data->number = 1;
  });
  press(EngineAction::kTab);
  press(EngineAction::kShiftTab);
  EXPECT_EQ(Focused(), first->GetView()) << "the page's rules took both";
  EXPECT_EQ(codes, (std::vector<uint32_t>{7, 8}));
}

// Builds a small tree in a vertical list: one node with two nested nodes and, after it, a second
// node on the same level. The nested nodes start hidden because their parent is collapsed.
class TreeTest : public ContainersTest {
 protected:
  TreeTest() {
    list = MakeRef<CVerticalListContainer>(parent->GetView());
    list->GetView()->SetBounds(0, 0, 300, 200);
    top = Node(list->GetContentView());
    // A braced list is evaluated from left to right, so inner[0] is certain to be created first
    // and to lie above inner[1].
    inner = {Node(top->GetContentView()), Node(top->GetContentView())};
    after = Node(list->GetContentView());
  }
  Ref<CTreeNodeContainer> Node(CView* parent_view) {
    Ref<CTreeNodeContainer> node = MakeRef<CTreeNodeContainer>(parent_view);
    node->GetView()->SetBounds(0, 0, 280, 23);
    const AttributeNode attributes[] = {NumberAttribute(348, 1, 1), NumberAttribute(attr::kAutoHeight, 1, 1),
                                        NumberAttribute(attr::kFocusable, 1, 1),
                                        NumberAttribute(attr::kFontSize, 18, 4)};
    // The properties make the node focusable, so they are set before it is registered for the
    // focus.
    node->SetProperties(attributes);
    node->SetState(ControlState::kNormal);
    node->RegisterFocus();
    Settle();
    return node;
  }
  Ref<CVerticalListContainer> list;
  Ref<CTreeNodeContainer> top, after;
  std::vector<Ref<CTreeNodeContainer>> inner;
};

TEST_F(TreeTest, NestedNodesShowOnlyWhileTheirParentIsExpanded) {
  EXPECT_FALSE(inner[0]->GetView()->IsVisible());
  EXPECT_EQ(top->GetView()->GetHeight(), 23);
  // Pointer places are relative to the node. A click at x 20 still hits the part that opens and
  // closes it, while the click at x 21 further down leaves it as it is.
  const PointerEvent at_20{20, 5, 0, top->GetView()};
  top->OnClick(at_20);
  Settle();
  EXPECT_TRUE(top->expanded());
  EXPECT_TRUE(inner[1]->GetView()->IsVisible());
  // The node grows by its open children, one header of 23 and two nested rows of 23, and that
  // pushes the node after it down to 69.
  EXPECT_EQ(top->GetView()->GetHeight(), 3 * 23);
  EXPECT_EQ(after->GetView()->GetY(), 3 * 23);
  const PointerEvent at_21{21, 5, 0, top->GetView()};
  top->OnClick(at_21);
  EXPECT_TRUE(top->expanded());
  // Down walks into the level and out after it; up comes back through it.
  GetUiApp().SetKeyFocus(top->GetView());
  // The last step leaves the level: the node after the parent follows the last nested one.
  const std::vector<CView*> down = {inner[0]->GetView(), inner[1]->GetView(), after->GetView()};
  for (CView* expected : down) {
    EXPECT_TRUE(static_cast<CTreeNodeContainer*>(Focused()->GetOwner())->HandleKey(EngineAction::kDown));
    EXPECT_EQ(Focused(), expected);
  }
  static_cast<CTreeNodeContainer*>(Focused()->GetOwner())->HandleKey(EngineAction::kUp);
  EXPECT_EQ(Focused(), inner[1]->GetView());
  top->HandleKey(EngineAction::kLeft);
  Settle();
  EXPECT_FALSE(inner[0]->GetView()->IsVisible());
  EXPECT_EQ(top->GetView()->GetHeight(), 23);
  GetUiApp().SetKeyFocus(top->GetView());
  top->HandleKey(EngineAction::kDown);
  // Once collapsed, the hidden children are no longer stops, and Down goes straight to the next
  // node on the level.
  EXPECT_EQ(Focused(), after->GetView());
}

TEST_F(TreeTest, AFocusedNodeBringsItsHeaderRowIntoTheList) {
  // Below the fixture's nodes: seven more, then an expanded node whose children reach past the list's foot.
  std::vector<Ref<CTreeNodeContainer>> more;
  for (int i = 0; i < 7; ++i) more.push_back(Node(list->GetContentView()));
  const Ref<CTreeNodeContainer> last = Node(list->GetContentView());
  const std::vector<Ref<CTreeNodeContainer>> children = {Node(last->GetContentView()), Node(last->GetContentView())};
  last->Expand();
  Settle();
  CView* content = list->list_view();
  CView* viewport = list->viewport();
  const int32_t foot = viewport->GetScreenY() + viewport->GetHeight();
  // Makes sure the test has something to show: nine rows of 23 lie above this node, so its header
  // spans 207 to 230 in a list 200 high.
  ASSERT_GT(last->GetView()->GetScreenY() + CTreeNodeContainer::kHeaderHeight, foot);

  GetUiApp().SetKeyFocus(last->GetView());
  // No clock step is needed, since this scroll is done as soon as the deferred listeners have run.
  // The content moves by 30 to show the header; fitting the whole open node, which ends at 276,
  // would take 76.
  Settle();
  EXPECT_EQ(last->GetView()->GetScreenY() + CTreeNodeContainer::kHeaderHeight, foot) << "the header, not the children";
  const int32_t scrolled = content->GetY();
  GetUiApp().SetKeyFocus(more[6]->GetView());
  Settle();
  EXPECT_EQ(content->GetY(), scrolled) << "a node in sight scrolls nothing";
  GetUiApp().SetKeyFocus(top->GetView());
  Settle();
  // This node lay above the visible part, so it is brought to the top edge, not to the foot.
  EXPECT_EQ(top->GetView()->GetScreenY(), viewport->GetScreenY());
}

TEST_F(TreeTest, RemovingANestedNodeLeavesTheLevelConsistent) {
  top->Expand();
  Settle();
  top->GetContentView()->RemoveChild(inner[0]->GetView());
  Settle();
  // The layout, the node's height and the key navigation all depend on the same children, so all
  // three are checked after the removal. What is left is the header and one row, 46 in all.
  EXPECT_EQ(top->layout()->child_count(), 1);
  EXPECT_EQ(top->GetView()->GetHeight(), 2 * 23);
  GetUiApp().SetKeyFocus(after->GetView());
  after->HandleKey(EngineAction::kUp);
  // Up from the next node enters the open level at its last remaining child.
  EXPECT_EQ(Focused(), inner[1]->GetView());
}

// Sets up a vertical drag list whose height holds its rows exactly, so nothing scrolls and a row's
// y divided by the row height is its slot. The callback keeps the ids of the latest report for the
// tests to compare.
class DragListTest : public ContainersTest {
 protected:
  static constexpr int kRows = 12;
  static constexpr int32_t kRowHeight = 30;
  DragListTest() {
    list = MakeRef<CDragListContainer>(parent->GetView());
    list->GetView()->SetBounds(10, 10, 200, kRows * kRowHeight);
    list->SetActionId(0);  // an action id of 0 still reports
    list->SetActionCallback([this](uint64_t, WidgetActionCode code, WidgetEventData* data) {
      ASSERT_EQ(code, WidgetActionCode::kCommit);
      // The report is a run of bytes with two for each id, so the vector gets half as many
      // elements before the bytes are copied in.
      reported.assign(data->value.size() / 2, 0);
      std::memcpy(reported.data(), data->value.data(), data->value.size());
    });
    const AttributeNode vertical = NumberAttribute(attr::kLayoutValue0, 0, 4);
    list->SetProperties(std::span(&vertical, 1));
    std::vector<uint16_t> ids;
    for (int i = 0; i < kRows; ++i) {
      rows.push_back(Row(list->GetContentView(), 200, kRowHeight));
      ids.push_back(static_cast<uint16_t>(0x100 + i));
    }
    const Bytes data = CDragListContainer::MakeIdData(ids);
    // The ids go to rows that already exist, in their order, so this call comes after the rows
    // have been made.
    list->SetData(ByteView(data));
    Settle();
  }
  // Presses row object `index` at its middle, moves the pointer by dy in steps and releases.
  void Drag(int index, int32_t dy) {
    // The index names the row object, not its slot. After a first drag the same index still finds
    // the same row, wherever it lies now.
    CView* row = rows[static_cast<size_t>(index)]->GetView();
    const uint32_t x = static_cast<uint32_t>(row->GetScreenX() + 50);
    const uint32_t y = static_cast<uint32_t>(row->GetScreenY() + kRowHeight / 2);
    pointer.reports.push_back(test::At(x, y));
    pointer.reports.push_back(test::At(x, y, true));
    // The movement is cut into steps of about 10 pixels, so a drag by 150 makes 15 reports and
    // passes its neighbours one by one. At least one step is made even for a very short drag.
    const int steps = std::max(1, std::abs(dy) / 10);
    for (int i = 1; i <= steps; ++i) {
      pointer.reports.push_back(test::At(x + 3, static_cast<uint32_t>(static_cast<int32_t>(y) + dy * i / steps), true));
    }
    // The button is released at the final place, after the last move has reported the same point
    // with the button still down.
    pointer.reports.push_back(test::At(x + 3, static_cast<uint32_t>(static_cast<int32_t>(y) + dy), false));
    // Every pass takes in pointer input, so the loop runs until the queue is empty. The extra pass
    // after it completes the work that the release has set off.
    while (!pointer.reports.empty()) {
      clock.Advance(16);
      Pass();
    }
    Pass();
  }
  uint16_t IdAt(int slot) const {
    for (const auto& row : rows) {
      // The match is exact, so a row left between two slots is not found and the result is 0. The
      // ids start at 0x100, so that cannot be mistaken for a real one.
      if (row->GetView()->GetY() == slot * kRowHeight) return static_cast<uint16_t>(row->GetView()->GetId());
    }
    return 0;
  }
  Ref<CDragListContainer> list;
  std::vector<Ref<CControl>> rows;
  std::vector<uint16_t> reported;
};

TEST_F(DragListTest, DraggingARowPastItsNeighboursReordersTheListAndReportsTheIds) {
  Drag(2, 5 * kRowHeight);
  std::vector<uint16_t> expected;
  for (int i = 0; i < kRows; ++i) expected.push_back(static_cast<uint16_t>(0x100 + i));
  // Five slots down from slot 2 is slot 7. The rows from 3 to 7 each move up by one, and 0x102
  // goes in at index 7 of the shortened list, between 0x107 and 0x108.
  expected.erase(expected.begin() + 2);
  expected.insert(expected.begin() + 7, 0x102);
  EXPECT_EQ(reported, expected);
  for (int slot = 0; slot < kRows; ++slot) EXPECT_EQ(IdAt(slot), expected[static_cast<size_t>(slot)]) << slot;
  // The rows are linked in their new order: the focus walks them top to bottom.
  std::vector<uint16_t> linked;
  for (CView* c = list->list_view()->GetFirstChild(); c != nullptr; c = c->GetNextSibling()) {
    linked.push_back(static_cast<uint16_t>(c->GetId()));
  }
  EXPECT_EQ(linked, expected);
  // Back up again, and past the top: the row stops at the list's start.
  Drag(2, -9 * kRowHeight);
  // Nine slots up from slot 7 would be slot -2; the row is held at slot 0 instead.
  EXPECT_EQ(reported[0], 0x102);
  // The pointer also drifted 3 pixels sideways during the drag, but the row must stay in its
  // column.
  EXPECT_EQ(rows[2]->GetView()->GetX(), 0);
}

TEST_F(DragListTest, AReleaseWithoutASwapPutsTheRowBackAndStillReports) {
  // Ten pixels are less than half a row, so no neighbour changes place and the row returns to 4 *
  // 30 = 120. The order reported is the unchanged one.
  Drag(4, 10);
  EXPECT_EQ(rows[4]->GetView()->GetY(), 4 * kRowHeight);
  ASSERT_EQ(reported.size(), static_cast<size_t>(kRows));
  EXPECT_EQ(reported[4], 0x104);
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

// Handlers that remove the container that called them: the container holds itself across the call.
TEST_F(ContainersTest, HandlersMayRemoveTheContainerThatCalledThem) {
  CView* host = parent->GetView();
  {
    Ref<CPageContainer> page = MakeRef<CPageContainer>(host);
    page->SetActionId(1);
    CView* view = page->GetView();
    // The lambda captures plain pointers on purpose. A Ref in it would keep the page alive and the
    // test would no longer cover a container that loses its last outside reference during its own
    // call.
    page->SetActionCallback([host, view](uint64_t, WidgetActionCode, WidgetEventData* data) {
      host->RemoveChild(view);
      if (data != nullptr) data->number = 1;
    });
    // From here on only the host's child list holds the page, and the callback drops that
    // reference too.
    page.reset();
    EXPECT_TRUE(view->HandleKey(EngineAction::kEscape));
    // The view pointer may dangle after the call, so the host is asked instead.
    EXPECT_EQ(host->ChildCount(), 0);
  }
  {
    Ref<CDragListContainer> list = MakeRef<CDragListContainer>(host);
    list->GetView()->SetBounds(0, 0, 100, 100);
    Row(list->GetContentView(), 100, 20);
    CView* view = list->GetView();
    list->SetActionCallback([host, view](uint64_t, WidgetActionCode, WidgetEventData*) { host->RemoveChild(view); });
    CDragListContainer* raw = list.get();
    list.reset();
    // No press came before this release; the release alone makes the list report and so runs the
    // callback.
    raw->OnLButtonUp({});
    EXPECT_EQ(host->ChildCount(), 0);
  }
  {
    Ref<CTreeNodeContainer> node = MakeRef<CTreeNodeContainer>(host);
    node->SetActionId(3);
    node->SetFocusable(true);
    CView* view = node->GetView();
    node->SetActionCallback([host, view](uint64_t, WidgetActionCode, WidgetEventData*) { host->RemoveChild(view); });
    CTreeNodeContainer* raw = node.get();
    node.reset();
    // The result is produced after the callback has removed the node, so the node must still exist
    // when HandleKey returns.
    EXPECT_TRUE(raw->HandleKey(EngineAction::kEnter));
    EXPECT_EQ(host->ChildCount(), 0);
  }
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(ContainersTest, ADragPanelSwapsAlongItsRowAndOrdersTheFocusByPlace) {
  const Ref<CDragContainer> panel = MakeRef<CDragContainer>(parent->GetView());
  panel->GetView()->SetBounds(0, 0, 400, 100);
  // This layout value is the gap between the tiles, so tiles of 80 start at 0, 90 and 180.
  const AttributeNode gap = NumberAttribute(attr::kLayoutValue0 + 4, 10, 4);
  panel->SetProperties(std::span(&gap, 1));
  std::vector<Ref<CControl>> tiles;
  for (int i = 0; i < 3; ++i) tiles.push_back(Row(panel->GetContentView(), 80, 40));
  Settle();
  EXPECT_EQ(tiles[1]->GetView()->GetX(), 90);
  EXPECT_EQ(tiles[2]->GetView()->GetX(), 180);
  // Tile 0 dragged right past the middle of tile 1 takes its place; tile 1 takes tile 0's.
  pointer.reports = {test::At(40, 20), test::At(40, 20, true), test::At(90, 22, true), test::At(140, 22, true),
                     test::At(140, 22, false)};
  while (!pointer.reports.empty()) {
    clock.Advance(16);
    Pass();
  }
  Pass();
  // The pointer moves from x 40 to x 140, which carries the middle of tile 0 from 40 to 140, past
  // the middle of tile 1 at 90 + 40 = 130.
  EXPECT_EQ(tiles[1]->GetView()->GetX(), 0);
  EXPECT_EQ(tiles[0]->GetView()->GetX(), 90);
  // The focus order follows the places: from tile 1, right reaches tile 0.
  GetUiApp().SetKeyFocus(tiles[1]->GetView());
  // The tiles were registered as 0, 1, 2, so without the new order the candidate after tile 1
  // would be tile 2.
  EXPECT_EQ(GetUiApp().FindFocusCandidateInGroups(FocusCandidate::kNewer), tiles[0]->GetView());
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(ContainersTest, ATabBarMovesAlongItsRowAndTheSetupPageHandsItLeftAndRight) {
  const Ref<CKovaSetupPageContainer> page = MakeRef<CKovaSetupPageContainer>(parent->GetView());
  page->GetView()->SetBounds(0, 0, 600, 400);
  const Ref<CHorizontalListContainer> tabs = MakeRef<CHorizontalListContainer>(page->GetContentView());
  tabs->GetView()->SetBounds(0, 0, 600, 40);
  // Attribute 400 switches wrapping off for the bar, so both of its ends can be tested as real
  // ends.
  const AttributeNode no_wrap = NumberAttribute(400, 1, 1);
  tabs->SetProperties(std::span(&no_wrap, 1));
  std::vector<Ref<CControl>> tab;
  std::vector<uint64_t> enter_on;
  for (int i = 0; i < 3; ++i) tab.push_back(Row(tabs->GetContentView(), 100, 40));
  Settle();
  EXPECT_EQ(tab[2]->GetView()->GetX(), 200);
  GetUiApp().SetKeyFocus(tab[0]->GetView());
  log.clear();
  // No wrap: left at the first tab goes to the page's ancestors; right at the last does nothing.
  EXPECT_FALSE(tabs->HandleKey(EngineAction::kLeft));
  EXPECT_NE(std::find(log.begin(), log.end(), "page notify" + std::to_string(control_event::kLeft)), log.end());
  // The code is given to the page, not to the bar. The focus moves from tab to tab only because
  // the page hands it on.
  page->OnNotify(control_event::kRight);
  EXPECT_EQ(Focused(), tab[1]->GetView());
  page->OnNotify(control_event::kRight);
  EXPECT_FALSE(tabs->HandleKey(EngineAction::kRight));
  EXPECT_EQ(Focused(), tab[2]->GetView());
  // Every focus change inside the page reaches the setup with the focused control's action id.
  std::vector<uint64_t> reported;
  page->SetActionId(9);
  page->SetActionCallback([&](uint64_t, WidgetActionCode code, WidgetEventData* data) {
    // The callback gets other codes as well, so only focus moves are collected.
    if (code == WidgetActionCode::kFocusMoved) reported.push_back(data->id);
  });
  const Ref<CPageContainer> sub = MakeRef<CPageContainer>(page->GetContentView());
  const Ref<CControl> field = Row(sub->GetContentView(), 100, 20);
  field->SetActionId(77);
  // The field lies in a page inside the page, so the report has to come up through more than one
  // level and still carry the field's own id, 77, not the page's 9.
  GetUiApp().SetKeyFocus(field->GetView());
  EXPECT_EQ(reported, (std::vector<uint64_t>{77}));
}

TEST_F(ContainersTest, TheDrawerOpensOnlyFromItsTopRightCorner) {
  const Ref<CLinearContainer> drawer = MakeRef<CLinearContainer>(parent->GetView());
  drawer->GetView()->SetBounds(400, 100, 200, 300);
  // The point is relative to the drawer, which is 200 wide. Its middle does not open it, while
  // 190, 10 lies ten pixels from both the right and the top edge.
  drawer->OnPointerEnter({100, 100, 0, drawer->GetView()});
  EXPECT_FALSE(drawer->is_open());
  drawer->OnPointerEnter({190, 10, 0, drawer->GetView()});
  EXPECT_TRUE(drawer->is_open());
  EXPECT_TRUE(drawer->is_animating());
  clock.Advance(350);
  Pass();
  // The drawer comes in from the right, so its x stays above the final 400 until the movement
  // ends. After 350 ms it is still on its way, and after 750 ms it has arrived.
  EXPECT_GT(drawer->GetView()->GetX(), 400);
  clock.Advance(400);
  Pass();
  Pass();
  EXPECT_FALSE(drawer->is_animating());
  EXPECT_EQ(drawer->GetView()->GetX(), 400);
  EXPECT_TRUE(drawer->GetContentView()->IsVisible());
  // Leaving to the left of it closes it again.
  drawer->OnPointerLeave({-10, 50, 0, drawer->GetView()});
  EXPECT_FALSE(drawer->is_open());
  clock.Advance(800);
  Pass();
  Pass();
  // The drawer is hidden only once the closing movement has run its course, which is why the clock
  // moves on first.
  EXPECT_FALSE(drawer->GetView()->IsVisible());
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(ContainersTest, APanelHighlightsWhileAChildHasTheFocusAndTabWrapsInFlowModeOne) {
  const Ref<CPanelContainer> panel = MakeRef<CPanelContainer>(parent->GetView());
  panel->GetView()->SetBounds(0, 0, 300, 120);
  const AttributeNode attributes[] = {
      Attribute(attr::kFocusedBackground, 0xFF112233), NumberAttribute(407, 1, 4),
      NumberAttribute(attr::kLayoutValue0 + 2, 10, 4), NumberAttribute(attr::kLayoutValue0 + 3, 10, 4),
      NumberAttribute(attr::kLayoutValue0 + 4, 5, 4),  NumberAttribute(attr::kLayoutValue0 + 5, 5, 4)};
  panel->SetProperties(attributes);
  std::vector<uint32_t> numbers;
  panel->SetActionId(4);
  panel->SetActionCallback([&](uint64_t, WidgetActionCode code, WidgetEventData* data) {
    EXPECT_EQ(code, WidgetActionCode::kActivate);
    // An event may come without data; it is recorded as 0, so the number of entries still matches
    // the number of calls.
    numbers.push_back(data != nullptr ? data->number : 0);
  });
  std::vector<Ref<CControl>> children;
  for (int i = 0; i < 3; ++i) children.push_back(Row(panel->GetContentView(), 100, 40));
  EXPECT_EQ(children[2]->GetView()->GetX(), 10);
  // With margins of 10 and gaps of 5 the third child would start at 220 and end at 320, beyond the
  // width of 300. It begins a second row at 10 + 40 + 5 = 55.
  EXPECT_EQ(children[2]->GetView()->GetY(), 55);
  GetUiApp().SetKeyFocus(children[2]->GetView());
  EXPECT_EQ(panel->strip()->GetBgColour(), 0xFF112233u);
  // The focus is on the last child, so a Tab has to wrap to the first. The panel keeps its
  // highlight, as the focus has not left it.
  panel->OnNotify(control_event::kTab);
  EXPECT_EQ(Focused(), children[0]->GetView());
  EXPECT_FALSE(numbers.empty());
  // The notice is given to the child directly, and the panel must still hear of it: the strip
  // loses its colour and the callback gets one more number.
  children[0]->OnKillFocus();
  EXPECT_EQ(panel->strip()->GetBgColour(), 0u);
  EXPECT_EQ(numbers.back(), 3u);
}

}  // namespace
}  // namespace kova::toolkit

namespace kova::toolkit {
namespace {

TEST_F(DragListTest, IdsGoOnlyToRowsThatExistAndAnActionIdOfAllOnesReportsNothing) {
  const std::vector<uint16_t> ids(20, 0x777);
  const Bytes data = CDragListContainer::MakeIdData(ids);
  // The first 8 bytes come before the ids and each id takes two, so 4 more bytes hold two ids. The
  // count alone must not be believed, or ids would be read past the end of the data.
  list->SetData(ByteView(data).first(8 + 4));  // a count of 20 with two ids' bytes: only two rows change
  EXPECT_EQ(rows[0]->GetView()->GetId(), 0x777);
  EXPECT_EQ(rows[1]->GetView()->GetId(), 0x777);
  EXPECT_EQ(rows[2]->GetView()->GetId(), 0x102);
  list->SetData(ByteView(data));
  // This time all 20 ids are there for 12 rows; the last row gets its id and the eight left over
  // are ignored.
  EXPECT_EQ(rows[kRows - 1]->GetView()->GetId(), 0x777);
  reported.clear();
  // An action id of 0 still reports, so all ones is the value that turns the reports off.
  list->SetActionId(~uint64_t{0});
  Drag(0, 2 * kRowHeight);
  EXPECT_TRUE(reported.empty());
  // The drag itself works as before without a report, and the list can still be asked for its
  // order, with one id for each row.
  EXPECT_EQ(list->ordered_ids().size(), static_cast<size_t>(kRows));
}

}  // namespace
}  // namespace kova::toolkit
