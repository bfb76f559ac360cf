#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tests/toolkit/recorder.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/check_box.h"
#include "toolkit/controls/control.h"
#include "toolkit/controls/icon_text_button.h"
#include "toolkit/controls/push_button.h"
#include "toolkit/controls/text_label.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/pointer_dispatcher.h"
#include "toolkit/images/image_cache.h"
#include "toolkit/text/font_table.h"

namespace kova::toolkit {
namespace {

using test::Log;
using test::Recorder;

struct Action {
  uint64_t id;
  WidgetActionCode code;
  std::optional<uint32_t> number;
  friend bool operator==(const Action&, const Action&) = default;
};

class ControlsTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  ControlsTest() : test::ToolkitFixture(640, 480) {
    // The font table outlives a test: its bytes stay loaded for the whole run.
    static const std::string* font = [] {
      std::ifstream file(KOVA_TEST_FONT, std::ios::binary);
      return new std::string(std::istreambuf_iterator<char>(file), {});
    }();
    GetFontTable().Clear();
    GetFontTable().Add(efi::Guid{}, TypefaceFromMemory(font->data(), font->size()));
    parent = MakeRef<Recorder>(GetDesktopElement().desktop_view(), "parent", &log);
    parent->GetView()->SetBounds(0, 0, 640, 480);
  }
  ~ControlsTest() override { GetFontTable().Clear(); }
  ControlActionCallback Recording() {
    return [this](uint64_t id, WidgetActionCode code, WidgetEventData* data) {
      actions.push_back({id, code, data ? std::optional<uint32_t>(data->number) : std::nullopt});
    };
  }
  template <typename T, typename... Args>
  Ref<T> Make(Args&&... args) {
    Ref<T> control = MakeRef<T>(parent->GetView(), std::forward<Args>(args)...);
    control->SetActionId(7);
    control->SetActionCallback(Recording());
    return control;
  }

  Log log;
  Ref<Recorder> parent;
  std::vector<Action> actions;
};

TEST_F(ControlsTest, AnIconTextButtonOfItsOwnSizeCentresItsIconAndTextOnItsHeight) {
  for (const int32_t height : {28, 40}) {
    const Ref<CIconTextButton> button = Make<CIconTextButton>();
    const AttributeNode look[] = {
        Attribute(attr::kWidth, 244),   Attribute(attr::kHeight, static_cast<uint32_t>(height)),
        Attribute(attr::kIconSize, 24), Attribute(attr::kIconLayout, 1),
        Attribute(attr::kTextX, 34),    Attribute(attr::kTextAlign2, 1),
        Attribute(attr::kFontSize, 16)};
    button->SetProperties(look);
    button->SetValueKind(WidgetValueKind::kText);
    button->SetData(TextValue(u"Debian GNU/Linux"));
    const CView* label = button->label()->GetView();
    EXPECT_EQ(button->icon_view()->GetY(), (height - 24) / 2) << height;
    EXPECT_GT(label->GetHeight(), 0);
    EXPECT_LE(std::abs(label->GetY() * 2 + label->GetHeight() - height), 1) << height;
    EXPECT_EQ(button->GetView()->GetWidth(), 244) << "the row keeps its width";
    EXPECT_EQ(button->label()->text(), u"Debian GNU/Linux");
  }
  // A name too long for the row ends where it fits, in "...".
  const Ref<CIconTextButton> button = Make<CIconTextButton>();
  const AttributeNode look[] = {Attribute(attr::kWidth, 160),   Attribute(attr::kHeight, 28),
                                Attribute(attr::kIconSize, 24), Attribute(attr::kIconLayout, 1),
                                Attribute(attr::kTextX, 34),    Attribute(attr::kFontSize, 16)};
  button->SetProperties(look);
  button->SetValueKind(WidgetValueKind::kText);
  button->SetData(TextValue(u"Debian GNU/Linux (QEMU HARDDISK QM00001)"));
  const std::u16string shown = button->label()->text();
  EXPECT_TRUE(shown.ends_with(u"...")) << std::string(shown.begin(), shown.end());
  EXPECT_GT(shown.size(), 6u);
  EXPECT_LE(button->label()->GetView()->GetX() + button->label()->GetView()->GetWidth(), 160);
  EXPECT_EQ(button->text(), u"Debian GNU/Linux (QEMU HARDDISK QM00001)") << "the whole name is kept";
}

TEST_F(ControlsTest, ANewControlPaintsNoBackgroundAndTakesPointerHits) {
  const Ref<CControl> control = Make<CControl>();
  CView* view = control->GetView();
  EXPECT_FALSE(view->DrawsShadow() || view->DrawsBorder() || view->DrawsFill());
  EXPECT_EQ(control->fill_colour(), 0u);
  EXPECT_EQ(control->border_colour(), 0u);
  EXPECT_TRUE(view->IsInteractive());
  EXPECT_EQ(control->layout_value(0), -1);
}

// Containers turn the notice back into its key (KeyOfNotice).
TEST_F(ControlsTest, NavigationKeysBecomeNotificationsOfTheNearestOwner) {
  const Ref<CControl> control = Make<CControl>();
  const struct {
    EngineAction action;
    bool taken;
    uint32_t code;
  } cases[] = {
      {EngineAction::kLeft, true, control_event::kLeft},
      {EngineAction::kRight, true, control_event::kRight},
      {EngineAction::kUp, true, control_event::kUp},
      {EngineAction::kDown, true, control_event::kDown},
      {EngineAction::kPageUp, true, control_event::kPageUp},
      {EngineAction::kPageDown, true, control_event::kPageDown},
      {EngineAction::kTab, true, control_event::kTab},
      {EngineAction::kHome, true, control_event::kHome},
      {EngineAction::kEnd, true, control_event::kEnd},
      {EngineAction::kShiftTab, false, 0},
      {EngineAction::kEnter, false, 0},
      {EngineAction::kEscape, false, 0},
  };
  for (const auto& c : cases) {
    log.clear();
    EXPECT_EQ(control->HandleKey(c.action), c.taken);
    if (c.taken) {
      EXPECT_EQ(log, Log{"parent notify" + std::to_string(c.code)});
      EXPECT_EQ(KeyOfNotice(c.code), c.action);
    } else {
      EXPECT_TRUE(log.empty());
    }
  }
  EXPECT_EQ(KeyOfNotice(control_event::kDescendantFocused), EngineAction::kNone);
}

TEST_F(ControlsTest, FocusAndPointerNoticesClimbAndThePointerShowsTheHandOnlyOverControlsThatAct) {
  const Ref<CControl> control = Make<CControl>();
  control->SetFocusable(true);
  control->OnSetFocus();
  EXPECT_EQ(GetLastFocusedView(), control->GetView());
  control->OnPointerEnter({});
  control->OnPointerEnter({});
  control->OnPointerLeave({});
  control->OnPointerLeave({});
  control->OnKillFocus();
  EXPECT_EQ(log, (Log{"parent notify65537", "parent notify65539", "parent notify65540", "parent notify65540",
                      "parent notify65538"}));

  CView* pointer = GetDesktopElement().pointer_view();
  const uint32_t pixel = 0xFF123456;
  const SharedImage arrow = GetImageCache().GetImageFromBuffer(BytesOf(pixel), 1, 1, efi::Guid{9});
  const struct {
    uint64_t id;
    bool callback;
    bool focusable;
    bool hand;
  } cases[] = {{7, true, true, true},
               {0, true, true, false},
               {~uint64_t{0}, true, true, false},
               {7, false, true, false},
               {7, true, false, false}};
  for (const auto& c : cases) {
    const Ref<CControl> other = MakeRef<CControl>(parent->GetView());
    other->SetActionId(c.id);
    if (c.callback) other->SetActionCallback(Recording());
    other->SetFocusable(c.focusable);
    pointer->SetImage(arrow);
    other->OnPointerEnter({});
    EXPECT_EQ(pointer->GetImage() != arrow, c.hand) << c.id;
    other->OnPointerLeave({});
  }
}

TEST_F(ControlsTest, StateSetsVisibilityAndEnabling) {
  const Ref<CControl> control = Make<CControl>();
  const struct {
    ControlState state;
    bool visible, enabled;
  } cases[] = {{ControlState::kHidden, false, false},
               {ControlState::kDisabled, true, false},
               {ControlState::kNormal, true, true}};
  for (const auto& c : cases) {
    control->SetState(c.state);
    EXPECT_EQ(control->GetView()->IsVisible(), c.visible);
    EXPECT_EQ(control->GetView()->IsEnabled(), c.enabled);
  }
}

TEST_F(ControlsTest, AttributeListsStyleTheViewAndAreReadAtTheirOwnWidth) {
  const Ref<CControl> control = Make<CControl>();
  const AttributeNode list[] = {
      Attribute(attr::kX, 12),
      Attribute(attr::kY, static_cast<uint32_t>(-4)),
      Attribute(attr::kWidth, 200),
      Attribute(attr::kHeight, 30),
      Attribute(attr::kBackground, 0xFF2B2C2D),
      Attribute(attr::kTextColour, 0xFF9FA0A0),
      Attribute(attr::kFocusable, 0),
      Attribute(attr::kFocusable, 1),
      Attribute(attr::kAutoHeight, 2),
      NumberAttribute(attr::kLayoutValue0 + 3, 0xFFFF, 2),  // narrower than usual: sign-extended from 16 bits
      Attribute(attr::kDrawFill, 1),
      Attribute(attr::kOutlineColourFirst + kLookFocused, 0xFFF2B700),
      Attribute(attr::kFontSize, 22),
      GuidAttribute(attr::kFont, efi::Guid{1, 2, 3, {4}}),
      AttributeNode{attr::kFont, {1, 2}},  // too short for a GUID: ignored
  };
  for (int round = 0; round < 2; ++round) {
    control->SetProperties(list);
    CView* view = control->GetView();
    EXPECT_EQ(view->GetX(), 12);
    EXPECT_EQ(view->GetY(), -4);
    EXPECT_EQ(view->GetWidth(), 200);
    EXPECT_EQ(view->GetHeight(), 30);
    EXPECT_EQ(view->GetBgColour(), 0xFF2B2C2Du);
    EXPECT_EQ(view->GetForeground(), 0xFF9FA0A0u);
    EXPECT_TRUE(view->IsFocusable());
    EXPECT_TRUE(view->GetAutoHeight());
    EXPECT_TRUE(view->DrawsFill());
    EXPECT_EQ(control->layout_value(3), -1);
    EXPECT_EQ(control->outline_colour(kLookFocused), 0xFFF2B700u);
    EXPECT_EQ(control->font_size(), 22u);
    EXPECT_EQ(control->font(), (efi::Guid{1, 2, 3, {4}}));
  }
  control->SetProperties({});
  EXPECT_FALSE(control->font().has_value());
  EXPECT_TRUE(control->attributes().empty());
}

TEST_F(ControlsTest, AppearanceChoosesDisabledThenPointerThenFocusAndKeepsColourZero) {
  const Ref<CControl> control = Make<CControl>();
  const AttributeNode list[] = {
      Attribute(attr::kOutlineColourFirst + kLookNormal, 0xFF000001),
      Attribute(attr::kOutlineColourFirst + kLookFocused, 0xFF000002),
      Attribute(attr::kOutlineColourFirst + kLookOver, 0xFF000004),
      Attribute(attr::kOutlineColourFirst + kLookOverFocused, 0xFF000005),
      Attribute(attr::kOutlineColourFirst + kLookDisabled, 0),
  };
  control->SetProperties(list);
  control->SetFocusable(true);
  const struct {
    ControlState state;
    bool over, focused;
    uint32_t outline;
  } cases[] = {
      {ControlState::kNormal, false, false, 0xFF000001}, {ControlState::kNormal, false, true, 0xFF000002},
      {ControlState::kNormal, true, false, 0xFF000004},  {ControlState::kNormal, true, true, 0xFF000005},
      {ControlState::kDisabled, true, true, 0xFF000005},  // disabled outline 0: the previous one stays
  };
  for (const auto& c : cases) {
    control->SetState(c.state);
    if (c.over) {
      control->OnPointerEnter({});
    } else {
      control->OnPointerLeave({});
    }
    if (c.focused) {
      control->OnSetFocus();
    } else {
      control->OnKillFocus();
    }
    control->UpdateAppearance();
    EXPECT_EQ(control->border_colour(), c.outline);
  }
}

TEST_F(ControlsTest, TheMoveAnimationScrollsContentUntilTheChildShows) {
  const Ref<CControl> list = Make<CControl>();
  CView* viewport = list->GetView();
  viewport->SetBounds(0, 100, 200, 100);
  CView* content = CView::Create(viewport).get();
  content->SetBounds(0, 0, 200, 1000);
  CView* child = CView::Create(content).get();
  child->SetBounds(0, 400, 200, 30);
  list->CalcListScrollOffset(content, child, viewport, 5, 0, 2);
  for (int i = 0; i < 20 && list->move_animation().IsRunning(); ++i) {
    clock.Advance(16);
    Pass();
  }
  EXPECT_FALSE(list->move_animation().IsRunning());
  EXPECT_EQ(content->GetY(), -(400 + 30 + 5 - 100));
  list->SetListScrollOffset(content, child, viewport, 0, 1);
  EXPECT_EQ(child->GetScreenY(), viewport->GetScreenY());
}

TEST_F(ControlsTest, ALabelSizesItselfToItsTextAndAFixedHeight) {
  const Ref<CTextLabel> label = Make<CTextLabel>();
  const AttributeNode list[] = {Attribute(attr::kWidth, 300), Attribute(attr::kAutoHeight, 1),
                                Attribute(attr::kFixedHeight, 40)};
  label->SetProperties(list);
  label->SetValueKind(WidgetValueKind::kText);
  label->SetData(TextValue(u"Short"));
  EXPECT_EQ(label->GetView()->GetHeight(), 40);
  label->SetData(TextValue(u"A text long enough to wrap onto three lines or more at this width of the label"));
  EXPECT_GT(label->GetView()->GetHeight(), 40);
  EXPECT_EQ(label->GetView()->GetHeight(), label->text_view()->GetHeight());

  const Ref<CTextLabel> fitting = Make<CTextLabel>();
  const AttributeNode auto_width[] = {Attribute(attr::kAutoWidth, 1), Attribute(attr::kAutoHeight, 1)};
  fitting->SetProperties(auto_width);
  fitting->SetValueKind(WidgetValueKind::kText);
  fitting->SetData(TextValue(u"Fan"));
  EXPECT_GT(fitting->GetView()->GetWidth(), 0);
  fitting->SetData(TextValue(u""));
  EXPECT_EQ(fitting->GetView()->GetWidth(), 0);
  EXPECT_EQ(fitting->GetView()->GetHeight(), 0);
  EXPECT_EQ(fitting->text_element()->text(), u"");  // the element shows nothing stale
  EXPECT_EQ(label->text_element()->text_size(), 20);
}

TEST_F(ControlsTest, ALabelColoursByLookAndIgnoresThePointerWhenInactive) {
  const Ref<CTextLabel> label = Make<CTextLabel>();
  const AttributeNode list[] = {
      Attribute(attr::kTextColour, 0xFFFFFFFF),
      Attribute(attr::kFocusedTextColour, 0xFFF2B700),
      Attribute(attr::kDisabledTextColour, 0xFF606060),
      Attribute(attr::kOverBackground, 0x33FFFFFF),
  };
  label->SetProperties(list);
  label->OnPointerEnter({});
  EXPECT_EQ(label->GetView()->GetBgColour(), 0x33FFFFFFu);
  label->OnPointerLeave({});
  EXPECT_EQ(label->GetView()->GetBgColour(), 0u);  // normal look: transparent again
  label->OnSetFocus();
  EXPECT_EQ(label->text_view()->GetForeground(), 0xFFF2B700u);
  label->OnKillFocus();
  EXPECT_EQ(label->text_view()->GetForeground(), 0xFFFFFFFFu);

  label->SetState(ControlState::kDisabled);
  EXPECT_EQ(label->text_view()->GetForeground(), 0xFF606060u);
  label->OnPointerEnter({});
  EXPECT_FALSE(label->is_pointer_over());
  label->OnClick({});
  EXPECT_TRUE(actions.empty());
  label->SetState(ControlState::kNormal);
  label->OnClick({});
  EXPECT_EQ(actions, (std::vector<Action>{{7, WidgetActionCode::kLabelClicked, std::nullopt}}));
}

TEST_F(ControlsTest, ListRowsActivateTheirCallbackAndActionRowsCommit) {
  uint32_t invoked = 0xFFFF;
  const Ref<CListItem> row = Make<CListItem>(300);
  row->SetRowCallback(MakeRef<CControlCallback>([&](uint32_t tag) { invoked = tag; }), 4);
  log.clear();
  row->OnSetFocus();
  EXPECT_TRUE(log.empty());  // no notice, and the last focused view stays
  EXPECT_NE(GetLastFocusedView(), row->GetView());
  row->OnClick({});
  EXPECT_EQ(invoked, 4u);
  EXPECT_EQ(row->GetView()->GetWidth(), 300);

  const Ref<CActionListItem> action = Make<CActionListItem>();
  EXPECT_FALSE(action->HandleKey(EngineAction::kTab));
  EXPECT_TRUE(action->HandleKey(EngineAction::kEnter));
  action->OnClick({});
  EXPECT_EQ(actions, (std::vector<Action>{{7, WidgetActionCode::kCommit, std::nullopt},
                                          {7, WidgetActionCode::kCommit, std::nullopt}}));
}

TEST_F(ControlsTest, AButtonReportsPressFocusAndPointerByItsSwitches) {
  const struct {
    const char* name;
    std::vector<AttributeNode> list;
    std::function<void(CPushButton&)> act;
    std::vector<Action> reported;
  } cases[] = {
      {"enter", {}, [](CPushButton& b) { b.HandleKey(EngineAction::kEnter); }, {{7, WidgetActionCode::kCommit, {}}}},
      {"enter, report pointer",
       {Attribute(attr::kReportPointer, 1)},
       [](CPushButton& b) { b.HandleKey(EngineAction::kEnter); },
       {{7, WidgetActionCode::kPointerLeft, 1}, {7, WidgetActionCode::kCommit, {}}}},
      {"focus", {}, [](CPushButton& b) { b.OnSetFocus(); }, {{7, WidgetActionCode::kFocusGained, 1}}},
      {"activate on focus",
       {Attribute(attr::kActivateOnFocus, 1)},
       [](CPushButton& b) {
         b.OnSetFocus();
         b.OnClick({});
       },
       {{7, WidgetActionCode::kCommit, {}}}},
      {"blur, report pointer",
       {Attribute(attr::kReportPointer, 1)},
       [](CPushButton& b) { b.OnKillFocus(); },
       {{7, WidgetActionCode::kPointerLeft, 1}, {7, WidgetActionCode::kFocusLost, 0}}},
      {"hover, report pointer",
       {Attribute(attr::kReportPointer, 1)},
       [](CPushButton& b) {
         b.OnPointerEnter({});
         b.OnPointerLeave({});
       },
       {{7, WidgetActionCode::kPointerEntered, 0}, {7, WidgetActionCode::kPointerLeft, 1}}},
      {"disabled",
       {},
       [](CPushButton& b) {
         b.SetState(ControlState::kDisabled);
         b.OnClick({});
         b.HandleKey(EngineAction::kEnter);
         b.OnPointerEnter({});
       },
       {}},
      {"not focusable", {Attribute(attr::kFocusable, 0)}, [](CPushButton& b) { b.Activate(); }, {}},
      {"not focusable, always report",
       {Attribute(attr::kFocusable, 0), Attribute(attr::kAlwaysReport, 1)},
       [](CPushButton& b) { b.Activate(); },
       {{7, WidgetActionCode::kCommit, {}}}},
  };
  for (const auto& c : cases) {
    actions.clear();
    const Ref<CPushButton> button = Make<CPushButton>();
    button->SetProperties(c.list);
    c.act(*button);
    EXPECT_EQ(actions, c.reported) << c.name;
  }
}

TEST_F(ControlsTest, AMarkedButtonShowsTheFocusedBackgroundFaintly) {
  const Ref<CPushButton> button = Make<CPushButton>();
  const AttributeNode list[] = {Attribute(attr::kFocusedBackground, 0xFFF2B700),
                                Attribute(attr::kMarkedTextColour, 0xFFF2B701),
                                Attribute(attr::kFocusedTextBackground, 0xFF101010)};
  button->SetProperties(list);
  button->GetView()->SetActive(true);
  button->OnActiveChanged();
  EXPECT_EQ(button->GetView()->GetBgColour(), 0x14F2B700u);
  EXPECT_EQ(button->title_view()->GetForeground(), 0xFFF2B701u);
  EXPECT_EQ(button->title_view()->GetBgColour(), 0xFF101010u);
}

TEST_F(ControlsTest, AButtonTitledBesideItsIconMakesRoomForBoth) {
  const Ref<CPushButton> button = Make<CPushButton>();
  const AttributeNode list[] = {Attribute(attr::kHeight, 40),        Attribute(attr::kImageLayerAutoSize, 1),
                                Attribute(attr::kIconLayout, 1),     Attribute(attr::kIconSize, 24),
                                Attribute(attr::kIconIdFirst, 9000), Attribute(attr::kButtonWidth, 120)};
  button->SetProperties(list);
  button->SetText(u"Save");
  CView* title = button->title_view();
  EXPECT_EQ(button->GetView()->GetWidth(), 24 + title->GetWidth() + 9);
  EXPECT_EQ(button->icon_view()->GetX(), 2);
  EXPECT_EQ(button->image_layer()->GetX(), 24 + 5);
  EXPECT_EQ(button->icon_view()->GetY(), 40 / 2 - 24 / 2);
  const int32_t width = button->GetView()->GetWidth();
  button->SetText(u"");
  EXPECT_EQ(button->GetView()->GetWidth(), width);
}

// The dashboard's arrows and the tree map's page buttons: an icon above a title that the button does not have.
TEST_F(ControlsTest, AButtonWithAnIconAndNoTitleCentresItsIcon) {
  const struct { int32_t size, icon; } cases[] = {{26, 16}, {24, 18}, {40, 40}};
  for (const auto& c : cases) {
    const Ref<CPushButton> button = Make<CPushButton>();
    const AttributeNode list[] = {
        Attribute(attr::kWidth, static_cast<uint32_t>(c.size)), Attribute(attr::kHeight, static_cast<uint32_t>(c.size)),
        Attribute(attr::kIconIdFirst, 9000), Attribute(attr::kIconSize, static_cast<uint32_t>(c.icon)),
        Attribute(attr::kIconLayout, 3)};
    button->SetProperties(list);
    EXPECT_EQ(button->icon_view()->GetX(), (c.size - c.icon) / 2) << c.size;
    EXPECT_EQ(button->icon_view()->GetY(), (c.size - c.icon) / 2) << c.size;
    // And again when the button is made larger later.
    button->GetView()->SetBounds(0, 0, c.size + 10, c.size + 20);
    EXPECT_EQ(button->icon_view()->GetX(), (c.size + 10 - c.icon) / 2) << c.size;
    EXPECT_EQ(button->icon_view()->GetY(), (c.size + 20 - c.icon) / 2) << c.size;
  }
}

TEST_F(ControlsTest, AHandlerMayDestroyTheButtonThatCalledIt) {
  Ref<CPushButton> button = Make<CPushButton>();
  const AttributeNode list[] = {Attribute(attr::kReportPointer, 1)};
  button->SetProperties(list);
  int calls = 0;
  button->SetActionCallback([&](uint64_t, WidgetActionCode, WidgetEventData*) {
    ++calls;
    if (CView* view = parent->GetView()->GetFirstChild()) parent->GetView()->RemoveChild(view);
  });
  button.reset();
  CView* view = parent->GetView()->GetFirstChild();
  ASSERT_NE(view, nullptr);
  const Ref<CElement> keep(view->GetOwner());
  EXPECT_TRUE(view->HandleKey(EngineAction::kEnter));
  EXPECT_EQ(calls, 1);  // the view went with the first report, so the press was not reported
  EXPECT_EQ(parent->GetView()->GetFirstChild(), nullptr);
}

TEST_F(ControlsTest, ACheckBoxAsksForTheOtherStateAndNeverFlipsItself) {
  const struct {
    uint8_t selected;
    std::function<void(CCheckBox&)> act;
    std::vector<Action> reported;
  } cases[] = {
      {1,
       [](CCheckBox& b) {
         b.OnClick({20, 10});
       },
       {}},  // the half that already shows the state
      {1,
       [](CCheckBox& b) {
         b.OnClick({80, 10});
       },
       {{7, WidgetActionCode::kCommit, 0}}},
      {0,
       [](CCheckBox& b) {
         b.OnClick({20, 10});
       },
       {{7, WidgetActionCode::kCommit, 1}}},
      {0, [](CCheckBox& b) { b.HandleKey(EngineAction::kEnter); }, {{7, WidgetActionCode::kCommit, 1}}},
      {0,
       [](CCheckBox& b) {
         b.SetState(ControlState::kDisabled);
         b.HandleKey(EngineAction::kEnter);
         b.OnClick({20, 10});
       },
       {}},
  };
  for (const auto& c : cases) {
    actions.clear();
    const Ref<CCheckBox> box = Make<CCheckBox>();
    box->SetFocusable(true);
    box->GetView()->SetBounds(0, 0, 100, 30);
    box->SetData(Bytes{c.selected});
    c.act(*box);
    EXPECT_EQ(actions, c.reported);
    EXPECT_EQ(box->is_selected(), c.selected != 0);
  }
}

TEST_F(ControlsTest, CheckBoxLabelsDependOnTheirStyleAndOnWhatCameFirst) {
  const Ref<CCheckBox> styled_first = Make<CCheckBox>();
  styled_first->SetProperties({});
  styled_first->SetData(Bytes{1});
  EXPECT_EQ(styled_first->first_label()->text(), u"On");
  EXPECT_EQ(styled_first->second_label()->text(), u"Off");

  const Ref<CCheckBox> data_first = Make<CCheckBox>();
  data_first->SetData(Bytes{1});
  data_first->SetProperties({});
  EXPECT_EQ(data_first->first_label()->text(), u"ON");

  const Ref<CCheckBox> fan = Make<CCheckBox>();
  const AttributeNode pwm[] = {Attribute(attr::kLabelStyle, 2)};
  fan->SetProperties(pwm);
  EXPECT_EQ(fan->first_label()->text(), u"PWM");
  EXPECT_EQ(fan->second_label()->text(), u"DC");

  const Ref<CCheckBox> bare = Make<CCheckBox>();
  const AttributeNode none[] = {Attribute(attr::kLabelStyle, 0)};
  bare->SetProperties(none);
  EXPECT_FALSE(bare->first_label()->GetView()->IsVisible());
  EXPECT_FALSE(bare->second_label()->GetView()->IsVisible());
}

}  // namespace
}  // namespace kova::toolkit
