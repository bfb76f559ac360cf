#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/list_box.h"
#include "toolkit/controls/option_selector.h"
#include "toolkit/core/desktop.h"
#include "toolkit/layout/item_layout.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

using test::Log;
using test::Recorder;

OptionList Options(int count) {
  OptionList list;
  for (int i = 0; i < count; ++i) list.options.push_back({u"Option " + std::u16string(1, u'A' + i % 26), 0});
  return list;
}

Bytes Index(uint16_t i) { return {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}; }

struct Chosen {
  WidgetActionCode code;
  std::optional<uint32_t> index;
  friend bool operator==(const Chosen&, const Chosen&) = default;
};

class OptionTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  OptionTest() : test::ToolkitFixture(640, 480) {
    static const std::string* font = [] {
      std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
      return new std::string(std::istreambuf_iterator<char>(file), {});
    }();
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(font->data(), font->size()));
    page = MakeRef<Recorder>(GetDesktopElement().desktop_view(), "page", &log);
    page->GetView()->SetBounds(0, 0, 640, 480);
    panel = MakeRef<Recorder>(page->GetView(), "panel", &log);
    panel->GetView()->SetBounds(0, 0, 640, 480);
  }
  ~OptionTest() override { GetFontTable().Clear(); }

  template <typename T>
  Ref<T> Make(int32_t y, const OptionList& options, uint16_t index) {
    Ref<T> control = MakeRef<T>(panel->GetView());
    control->GetView()->SetBounds(100, y, 240, 32);
    control->SetActionId(3);
    control->SetActionCallback([this](uint64_t, WidgetActionCode code, WidgetEventData* data) {
      chosen.push_back({code, data ? std::optional<uint32_t>(data->number) : std::nullopt});
    });
    control->SetFocusable(true);
    control->SetValueRecord(options);
    control->SetValueKind(WidgetValueKind::kOption);
    control->SetData(Index(index));
    return control;
  }

  Log log;
  Ref<Recorder> page, panel;
  std::vector<Chosen> chosen;
};

TEST_F(OptionTest, AListShowsTenRowsAndPagesByWhatIsHidden) {
  const Ref<CListBox> list = Make<CListBox>(10, Options(25), 0);
  ASSERT_EQ(list->row_count(), 25u);
  EXPECT_EQ(list->visible_rows(), 10);
  const int32_t row_height = list->row(0)->GetView()->GetHeight();
  ASSERT_GT(row_height, 8);
  EXPECT_EQ(list->GetView()->GetHeight(), 10 * row_height + 8);
  const struct {
    EngineAction key;
    int32_t current;
  } steps[] = {{EngineAction::kUp, 0},    {EngineAction::kPageDown, 19}, {EngineAction::kDown, 20},
               {EngineAction::kEnd, 24},  {EngineAction::kDown, 24},     {EngineAction::kHome, 0},
               {EngineAction::kPageUp, 0}};
  for (const auto& s : steps) {
    EXPECT_TRUE(list->HandleKey(s.key));
    EXPECT_EQ(list->current(), s.current) << static_cast<int>(s.key);
    for (int i = 0; i < 20 && list->move_animation().IsRunning(); ++i) {
      clock.Advance(20);
      Pass();
    }
  }
}

TEST_F(OptionTest, OnlyALongListShowsItsScrollBarAndItsThumbScrollsIt) {
  const Ref<CListBox> short_list = Make<CListBox>(10, Options(5), 0);
  const Ref<CListBox> list = Make<CListBox>(150, Options(25), 0);
  CScrollBar::Thumb thumb{};
  EXPECT_FALSE(short_list->scroll_bar()->GetThumb(thumb));
  EXPECT_EQ(short_list->list_view()->GetWidth(), short_list->scroll_bar()->GetView()->GetWidth());

  // The long list's rows leave the gutter free, and the thumb shows in it, white over the box's black fill.
  CView* bar = list->scroll_bar()->GetView();
  ASSERT_TRUE(list->scroll_bar()->GetThumb(thumb));
  EXPECT_EQ(thumb.top, 0);
  EXPECT_EQ(thumb.length, bar->GetHeight() * 10 / 25);
  EXPECT_EQ(list->list_view()->GetWidth(), bar->GetWidth() - CListBox::kThumbGutter);
  EXPECT_EQ(list->row(0)->GetView()->GetWidth(), list->list_view()->GetWidth());
  Render();
  const auto thumb_x = static_cast<uint32_t>(bar->GetScreenX() + bar->GetWidth() - 9);
  const auto thumb_y = static_cast<uint32_t>(bar->GetScreenY() + thumb.length / 2);
  EXPECT_EQ(screen.At(thumb_x, thumb_y), (efi::BltPixel{0xFF, 0xFF, 0xFF, 0xFF}));
  EXPECT_EQ(screen.At(thumb_x, thumb_y + static_cast<uint32_t>(thumb.length)), (efi::BltPixel{0, 0, 0, 0xFF}));

  const auto settle = [&] {
    for (int i = 0; i < 20 && list->move_animation().IsRunning(); ++i) {
      clock.Advance(20);
      Pass();
    }
  };
  // End brings the last row in at the bottom, and the thumb follows it down.
  list->HandleKey(EngineAction::kEnd);
  settle();
  const CView* last = list->row(24)->GetView();
  EXPECT_EQ(last->GetScreenY() + last->GetHeight(), bar->GetScreenY() + bar->GetHeight());
  ASSERT_TRUE(list->scroll_bar()->GetThumb(thumb));
  EXPECT_EQ(thumb.top + thumb.length, bar->GetHeight());
  list->HandleKey(EngineAction::kHome);
  settle();
  EXPECT_EQ(list->list_view()->GetY(), 0);
  ASSERT_TRUE(list->scroll_bar()->GetThumb(thumb));

  // A press on the thumb drags the rows with the pointer, and chooses none of them.
  const auto x = static_cast<uint32_t>(bar->GetScreenX() + bar->GetWidth() - 9);
  const auto y = static_cast<uint32_t>(bar->GetScreenY() + thumb.length - 10);
  pointer.reports.push_back(test::At(x, y));
  pointer.reports.push_back(test::At(x, y, true));
  for (uint32_t step = 1; step <= 6; ++step) pointer.reports.push_back(test::At(x, y - 10 * step, true));
  pointer.reports.push_back(test::At(x, y - 60, false));
  while (!pointer.reports.empty()) {
    clock.Advance(16);
    Pass();
  }
  EXPECT_TRUE(list->scroll_bar()->thumb_grabbed());
  EXPECT_TRUE(chosen.empty());
  EXPECT_LT(list->list_view()->GetY(), 0);
  ASSERT_TRUE(list->scroll_bar()->GetThumb(thumb));
  EXPECT_GT(thumb.top, 0);
}

TEST_F(OptionTest, EscapeCancelsAndTheHighlightReturnsToTheValue) {
  const Ref<CListBox> list = Make<CListBox>(10, Options(5), 2);
  list->HandleKey(EngineAction::kDown);
  EXPECT_EQ(list->current(), 3);
  list->HandleKey(EngineAction::kEscape);
  EXPECT_EQ(chosen, (std::vector<Chosen>{{WidgetActionCode::kCancel, std::nullopt}}));
  EXPECT_EQ(list->current(), 2);
  list->HandleKey(EngineAction::kEnter);
  EXPECT_EQ(chosen.back(), (Chosen{WidgetActionCode::kCommit, 2}));
}

TEST_F(OptionTest, AFocusedListFilledAgainKeepsItsHighlightOnTheCurrentRow) {
  const Ref<CListBox> list = Make<CListBox>(10, Options(3), 1);
  GetUiApp().AddToFocusGroups(list->GetView(), true);
  GetUiApp().SetKeyFocus(list->GetView());
  ASSERT_TRUE(list->is_focused());
  ASSERT_TRUE(list->row(1)->is_focused());
  // Filled again, longer (new rows) and with another value, as a page's dirty pass does.
  list->SetValueRecord(Options(6));
  list->SetData(Index(4));
  EXPECT_EQ(list->current(), 4);
  for (size_t i = 0; i < list->row_count(); ++i) EXPECT_EQ(list->row(i)->is_focused(), i == 4) << "row " << i;
}

TEST_F(OptionTest, ShorterOptionListsDropTheRowsOfLongerOnes) {
  const Ref<CListBox> list = Make<CListBox>(10, Options(6), 5);
  list->SetValueRecord(Options(2));
  EXPECT_EQ(list->row_count(), 2u);
  EXPECT_EQ(list->list_view()->ChildCount(), 2);
  EXPECT_LT(list->current(), 2);
  EXPECT_LT(list->selected(), 2);
}

TEST_F(OptionTest, TagsHideAPlaceholderAndColourARow) {
  OptionList options = Options(2);
  options.options.push_back({u"[:N?00?W????]", 0});  // "]" as its 13th character: the placeholder
  const Ref<CListBox> list = Make<CListBox>(10, options, 1);
  EXPECT_EQ(list->row_count(), 2u);
  list->HandleKey(EngineAction::kPlus);  // wraps from the second option to the first
  EXPECT_EQ(chosen, (std::vector<Chosen>{{WidgetActionCode::kCommit, 0}}));

  const auto tag = ParseColourTag(u"[:C?05?FFFF0037?FF102030?HelloWorld");
  ASSERT_TRUE(tag.has_value());
  EXPECT_EQ(tag->text, u"Hello");
  EXPECT_EQ(tag->text_colour, 0xFFFF0037u);
  EXPECT_EQ(tag->background, 0xFF102030u);
  EXPECT_EQ(ParseColourTag(u"[:C?05?FFFF0037?FF10").has_value(), false);   // too short for its header
  EXPECT_EQ(ParseColourTag(u"[:C?FF?FFFFFFFF?FF102030?ab")->text, u"ab");  // the length is cut to the text
}

TEST_F(OptionTest, ASelectorOpensBelowOrUpwardNearTheBottom) {
  const struct {
    int32_t y;
    bool upward;
  } cases[] = {{40, false}, {440, true}};
  for (const auto& c : cases) {
    const Ref<COptionSelector> selector = Make<COptionSelector>(c.y, Options(4), 1);
    EXPECT_TRUE(selector->HandleKey(EngineAction::kEnter));
    ASSERT_TRUE(selector->is_open());
    EXPECT_FALSE(GetPageAnimationIdle());
    CView* list = selector->list()->GetView();
    EXPECT_TRUE(list->IsVisible());
    if (c.upward) {
      EXPECT_LE(list->GetScreenY() + list->GetHeight(), selector->GetView()->GetScreenY());
    } else {
      EXPECT_GE(list->GetScreenY(), selector->GetView()->GetScreenY() + selector->GetView()->GetHeight());
    }
    EXPECT_TRUE(selector->HandleKey(EngineAction::kLeft));
    EXPECT_FALSE(selector->is_open());
    EXPECT_TRUE(GetPageAnimationIdle());
    panel->GetView()->RemoveChild(selector->GetView());
  }
}

TEST_F(OptionTest, DraggingTheThumbOfAnOpenSelectorsListKeepsItOpen) {
  const Ref<COptionSelector> selector = Make<COptionSelector>(20, Options(15), 0);
  // As the setup builds it: styled first, which makes the list as wide as the selector, then given its options.
  selector->SetProperties(AttributeList{});
  selector->SetValueRecord(Options(15));
  GetUiApp().AddToFocusGroups(selector->GetView(), true);
  GetUiApp().SetKeyFocus(selector->GetView());
  EXPECT_TRUE(selector->HandleKey(EngineAction::kEnter));
  ASSERT_TRUE(selector->is_open());
  for (int i = 0; i < 30 && !GetPageAnimationIdle(); ++i) {
    clock.Advance(20);
    Pass();
  }
  CScrollBar* bar = selector->list()->scroll_bar();
  CScrollBar::Thumb thumb{};
  ASSERT_TRUE(bar->GetThumb(thumb));
  const auto x = static_cast<uint32_t>(bar->GetView()->GetScreenX() + bar->GetView()->GetWidth() - 9);
  const auto y = static_cast<uint32_t>(bar->GetView()->GetScreenY() + thumb.length - 5);
  pointer.reports.push_back(test::At(x, y));
  pointer.reports.push_back(test::At(x, y, true));
  for (uint32_t step = 1; step <= 4; ++step) pointer.reports.push_back(test::At(x, y - 10 * step, true));
  pointer.reports.push_back(test::At(x, y - 40, false));
  while (!pointer.reports.empty()) {
    clock.Advance(16);
    Pass();
  }
  EXPECT_TRUE(bar->thumb_grabbed());
  EXPECT_LT(selector->list()->list_view()->GetY(), 0);
  EXPECT_TRUE(selector->is_open());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(OptionTest, PlusAndMinusStepAClosedSelectorAndEscapeStoresNothing) {
  const Ref<COptionSelector> selector = Make<COptionSelector>(40, Options(3), 1);
  selector->HandleKey(EngineAction::kPlus);
  selector->HandleKey(EngineAction::kMinus);
  selector->HandleKey(EngineAction::kMinus);
  EXPECT_FALSE(selector->is_open());
  EXPECT_EQ(chosen,
            (std::vector<Chosen>{
                {WidgetActionCode::kCommit, 2}, {WidgetActionCode::kCommit, 1}, {WidgetActionCode::kCommit, 0}}));
  chosen.clear();
  selector->HandleKey(EngineAction::kEnter);
  selector->HandleKey(EngineAction::kDown);
  selector->HandleKey(EngineAction::kEscape);
  EXPECT_FALSE(selector->is_open());
  EXPECT_TRUE(chosen.empty());
  selector->HandleKey(EngineAction::kEnter);
  selector->HandleKey(EngineAction::kDown);
  selector->HandleKey(EngineAction::kEnter);
  EXPECT_FALSE(selector->is_open());
  EXPECT_EQ(chosen, (std::vector<Chosen>{{WidgetActionCode::kCommit, 1}}));  // one below the value, 0

  chosen.clear();
  selector->SetState(ControlState::kDisabled);
  selector->HandleKey(EngineAction::kEnter);
  selector->HandleKey(EngineAction::kPlus);
  EXPECT_FALSE(selector->is_open());
  EXPECT_TRUE(chosen.empty());
}

TEST_F(OptionTest, AStatusTagTurnsTheSelectorIntoAColouredText) {
  OptionList options = Options(2);
  options.options.push_back({u"[:S?1A?R????]ABCDEFGHIJKLMNOPQRSTUVWXYZ and more", 0});
  const Ref<COptionSelector> selector = Make<COptionSelector>(40, options, 0);
  EXPECT_TRUE(selector->in_status_mode());
  EXPECT_EQ(selector->shown_text(), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ");
  EXPECT_EQ(selector->text_view()->GetForeground(), 0xFFFF0037u);
  EXPECT_FALSE(selector->button()->GetView()->IsVisible());
  EXPECT_FALSE(selector->GetView()->DrawsBorder());
  EXPECT_EQ(selector->list()->row_count(), 2u);

  options.options[2].text = u"[:N?1A?R????]ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  const Ref<COptionSelector> plain = Make<COptionSelector>(100, options, 0);
  EXPECT_FALSE(plain->in_status_mode());
  EXPECT_EQ(plain->shown_text(), u"Option A");
  EXPECT_EQ(plain->list()->row_count(), 2u);
}

TEST_F(OptionTest, ASelectorDestroyedWhileOpenFreesTheRefreshTick) {
  Ref<COptionSelector> selector = Make<COptionSelector>(40, Options(3), 0);
  selector->Open();
  EXPECT_FALSE(GetPageAnimationIdle());
  panel->GetView()->RemoveChild(selector->GetView());
  selector.reset();
  EXPECT_TRUE(GetPageAnimationIdle());
}

TEST_F(OptionTest, AnOpenListIsDrawnOverTheRowsBelowAndClosingRestoresTheirOrder) {
  panel->GetView()->SetLayout(MakeRef<CLinearLayout>(true));
  const Ref<COptionSelector> first = Make<COptionSelector>(0, Options(4), 0);
  const Ref<COptionSelector> second = Make<COptionSelector>(0, Options(4), 0);
  const Ref<COptionSelector> third = Make<COptionSelector>(0, Options(4), 0);
  CView* rows = panel->GetView();
  const auto order = [rows] {
    std::vector<CView*> children;
    for (CView* child = rows->GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
      children.push_back(child);
    }
    return children;
  };
  const std::vector<CView*> laid_out{first->GetView(), second->GetView(), third->GetView()};
  ASSERT_EQ(order(), laid_out);
  first->Open();
  EXPECT_EQ(rows->GetLastChild(), first->GetView());  // painted after, so over, the rows below
  first->Close();
  EXPECT_EQ(order(), laid_out);
}

TEST_F(OptionTest, ADisplayTextStandsForTheChosenOption) {
  OptionList options = Options(3);
  options.display_text = u"Auto (Option B)";
  const Ref<COptionSelector> selector = Make<COptionSelector>(40, options, 1);
  EXPECT_EQ(selector->shown_text(), u"Auto (Option B)");
  EXPECT_EQ(selector->text_element()->text(), u"Auto (Option B)");
}

}  // namespace
}  // namespace kova::toolkit
