#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SkBitmap.h"
#include "SkCanvas.h"
#include "tests/toolkit/toolkit_fixture.h"
#include "toolkit/controls/date_time_popup.h"
#include "toolkit/controls/gauge.h"
#include "toolkit/controls/icon_text_button.h"
#include "toolkit/controls/image_controls.h"
#include "toolkit/controls/separator_line.h"
#include "toolkit/controls/value_bar.h"
#include "toolkit/core/desktop.h"
#include "toolkit/core/event_functor.h"
#include "toolkit/core/render_manager.h"

namespace kova::toolkit {
namespace {

struct Report {
  WidgetActionCode code;
  std::optional<uint32_t> number;
  Bytes value;
  friend bool operator==(const Report&, const Report&) = default;
};

Bytes U32(uint32_t value) {
  Bytes out(4);
  std::memcpy(out.data(), &value, 4);
  return out;
}

Bytes Date(uint16_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0, uint8_t second = 0) {
  TimeValue t{};
  t.year = year, t.month = month, t.day = day, t.hour = hour, t.minute = minute, t.second = second;
  Bytes out(sizeof(t));
  std::memcpy(out.data(), &t, sizeof(t));
  return out;
}

class DisplayControlsTest : public ::testing::Test, public test::ToolkitFixture {
 protected:
  DisplayControlsTest() : test::ToolkitFixture(640, 480) {}
  template <typename T>
  Ref<T> Make() {
    Ref<T> control = MakeRef<T>(GetDesktopElement().desktop_view());
    control->SetActionId(7);
    control->SetActionCallback([this](uint64_t, WidgetActionCode code, WidgetEventData* data) {
      Report r{code, std::nullopt, {}};
      if (data != nullptr) {
        r.number = data->number;
        r.value.assign(data->value.begin(), data->value.end());
      }
      reports.push_back(r);
    });
    control->SetFocusable(true);
    control->SetState(ControlState::kNormal);
    return control;
  }
  std::vector<Report> reports;
};

TEST_F(DisplayControlsTest, AValueBarFillsItsShareOfTheWidthAndNeverMore) {
  const Ref<CValueBar> bar = Make<CValueBar>();
  bar->GetView()->SetBounds(0, 0, 202, 20);
  const struct {
    uint32_t value, full_scale;
    int32_t fill;
  } cases[] = {{37, 0, 74}, {37, 100, 74}, {37, 200, 36}, {250, 100, 200}, {0xFFFFFFFF, 100, 200}, {0, 0, 0}};
  for (const auto& c : cases) {
    bar->SetFullScale(c.full_scale);
    const Bytes data = U32(c.value);
    bar->SetData(ByteView(data));
    EXPECT_EQ(bar->fill_view()->GetWidth(), c.fill) << c.value << " of " << c.full_scale;
    EXPECT_EQ(bar->fill_view()->GetBgColour(), CValueBar::kFillColour);
  }
  const AttributeNode disabled = Attribute(attr::kDisabledBackground, 0xFF555555);
  bar->SetProperties(std::span(&disabled, 1));
  bar->SetState(ControlState::kDisabled);
  EXPECT_EQ(bar->fill_view()->GetBgColour(), 0xFF555555u);
  const Bytes data = U32(10);
  bar->SetData(ByteView(data));
  EXPECT_EQ(bar->fill_view()->GetBgColour(), CValueBar::kFillColour);
}

TEST_F(DisplayControlsTest, GaugeNeedlesTurnToTheValuesAngle) {
  const Ref<CGaugeControl> gauge = Make<CGaugeControl>();
  gauge->GetView()->SetBounds(0, 0, 200, 200);
  const AttributeNode angles[] = {NumberAttribute(517, 0, 4), NumberAttribute(518, 270, 4)};
  gauge->SetProperties(angles);
  gauge->SetValueKind(WidgetValueKind::kU64);  // wider than the value: the value is widened first
  gauge->SetData(std::nullopt);
  EXPECT_EQ(gauge->needle_view()->GetRotation(), 90);
  const uint16_t value = 450;
  gauge->SetData(ByteView(reinterpret_cast<const uint8_t*>(&value), sizeof(value)));
  EXPECT_EQ(gauge->needle_view()->GetRotation(), 225);
  EXPECT_EQ(gauge->cap_view()->GetRotation(), 225);
  EXPECT_EQ(gauge->value_text()->text(), u"450");
  Render();  // the scale paints without a dial image
}

// The scale starts with a major tick at the start angle whatever the sweep: a dial whose two angles are equal still
// shows that one tick.
TEST_F(DisplayControlsTest, AGaugeDrawsItsFirstTickEvenWithoutASweep) {
  for (const int32_t end : {270, 0}) {
    const Ref<CGaugeControl> gauge = Make<CGaugeControl>();
    gauge->GetView()->SetBounds(0, 0, 200, 200);
    const AttributeNode angles[] = {NumberAttribute(517, 0, 4), NumberAttribute(518, static_cast<uint32_t>(end), 4)};
    gauge->SetProperties(angles);
    SkBitmap bitmap;
    bitmap.allocN32Pixels(200, 200);
    bitmap.eraseColor(SK_ColorTRANSPARENT);
    SkCanvas canvas(bitmap);
    gauge->Paint(canvas);
    // Start 0 points the tick 90 degrees clockwise from straight up: from (180, 100) inwards to (172, 100).
    EXPECT_EQ(bitmap.getColor(176, 100), SkColor{0xFFD06515}) << end;
  }
}

TEST_F(DisplayControlsTest, DateStepsWrapAndNeverLeaveADayTheMonthLacks) {
  const Ref<CDatePopup> popup = Make<CDatePopup>();
  popup->GetView()->SetBounds(0, 0, 300, 40);
  popup->SetValueKind(WidgetValueKind::kDate);
  popup->RegisterFocus();
  const Bytes start = Date(2000, 2, 28);
  popup->SetData(ByteView(start));
  EXPECT_FALSE(popup->HandleKey(EngineAction::kEscape));
  ASSERT_TRUE(popup->HandleKey(EngineAction::kEnter));
  ASSERT_TRUE(popup->is_open());
  EXPECT_EQ(reports.back(), (Report{WidgetActionCode::kPageTick, kPopupOpened, {}}));
  const auto values = [&] { return popup->values(); };
  // The focus is on the day column: up steps it.
  popup->HandleKey(EngineAction::kUp);
  EXPECT_EQ(values(), (std::array<int32_t, 3>{29, 2, 2000}));
  popup->HandleKey(EngineAction::kUp);
  EXPECT_EQ(values()[0], 1);
  popup->HandleKey(EngineAction::kDown);
  EXPECT_EQ(values()[0], 29);
  // To the year: 2100 has no 29 February.
  popup->HandleKey(EngineAction::kLeft);
  for (int i = 0; i < 100; ++i) popup->HandleKey(EngineAction::kUp);
  EXPECT_EQ(values(), (std::array<int32_t, 3>{28, 2, 2100}));
  popup->HandleKey(EngineAction::kUp);
  EXPECT_EQ(values()[2], 1990);
  popup->HandleKey(EngineAction::kDown);
  EXPECT_EQ(values()[2], 2100);
  EXPECT_EQ(popup->column_label(2)->text(), u"2100");
  reports.clear();
  ASSERT_TRUE(popup->HandleKey(EngineAction::kEnter));
  EXPECT_FALSE(popup->is_open());
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].code, WidgetActionCode::kCommit);
  EXPECT_EQ(reports[0].value, Date(2100, 2, 28));
  EXPECT_EQ(reports[1], (Report{WidgetActionCode::kPageTick, kPopupClosed, {}}));
  EXPECT_EQ(popup->value_text()->text(), u"02/28/2100");
}

TEST_F(DisplayControlsTest, CancelAndAClickElsewhereCloseWithoutWriting) {
  const Ref<CTimePopup> popup = Make<CTimePopup>();
  popup->GetView()->SetBounds(0, 0, 300, 40);
  popup->SetValueKind(WidgetValueKind::kTime);
  popup->RegisterFocus();
  const Bytes start = Date(2024, 1, 1, 23, 59, 0);
  popup->SetData(ByteView(start));
  popup->HandleKey(EngineAction::kEnter);
  popup->HandleKey(EngineAction::kUp);
  EXPECT_EQ(popup->values()[0], 0);
  reports.clear();
  popup->cancel_button()->Activate();
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0], (Report{WidgetActionCode::kCommit, std::nullopt, {}}));
  EXPECT_EQ(reports[1].number, kPopupClosed);
  EXPECT_EQ(*popup->GetData(), start);
  // A release over one of its own buttons keeps it open; one anywhere else closes it, with no commit.
  popup->HandleKey(EngineAction::kEnter);
  reports.clear();
  popup->OnLButtonUpElsewhere({0, 0, 0, popup->set_button()->GetView()});
  EXPECT_TRUE(popup->is_open());
  popup->OnLButtonUpElsewhere({0, 0, 0, GetDesktopElement().desktop_view()});
  EXPECT_FALSE(popup->is_open());
  EXPECT_EQ(reports, (std::vector<Report>{{WidgetActionCode::kPageTick, kPopupClosed, {}}}));
  // A greyed popup does not open.
  popup->SetState(ControlState::kDisabled);
  EXPECT_FALSE(popup->HandleKey(EngineAction::kEnter));
}

TEST_F(DisplayControlsTest, AnIconTextButtonReportsItsActionAreaAndItsKeys) {
  const Ref<CIconTextButton> button = Make<CIconTextButton>();
  button->GetView()->SetBounds(0, 0, 200, 30);
  const struct {
    const char* name;
    std::function<void()> act;
    std::vector<Report> expected;
  } cases[] = {
      {"click right",
       [&] {
         button->OnClick({190, 10, 0, nullptr});
       },
       {{WidgetActionCode::kCommit, 0, {}}}},
      {"click left",
       [&] {
         button->OnClick({170, 10, 0, nullptr});
       },
       {}},
      {"third inside",
       [&] {
         button->OnThirdButton({190, 10, 0, nullptr});
       },
       {}},
      {"third outside",
       [&] {
         button->OnThirdButton({50, 10, 0, nullptr});
       },
       {{WidgetActionCode::kCommit, 3, {}}}},
      {"enter", [&] { EXPECT_TRUE(button->HandleKey(EngineAction::kEnter)); }, {}},
      {"activate", [&] { button->Activate(); }, {{WidgetActionCode::kCommit, 3, {}}}},
  };
  for (const auto& c : cases) {
    reports.clear();
    c.act();
    EXPECT_EQ(reports, c.expected) << c.name;
  }
  button->SetState(ControlState::kDisabled);
  reports.clear();
  button->OnClick({190, 10, 0, nullptr});
  EXPECT_TRUE(reports.empty());
}

TEST_F(DisplayControlsTest, AnimatedImageCyclesItsFramesOnlyWhileEnabled) {
  const Ref<CAnimatedImage> image = Make<CAnimatedImage>();
  image->GetView()->SetBounds(0, 0, 32, 32);
  image->SetMode(0);
  std::vector<uint16_t> ids{image->CurrentImageId()};
  image->Enable(true);
  for (int i = 0; i < 6; ++i) {
    clock.Advance(34);
    Pass();
    ids.push_back(image->CurrentImageId());
  }
  EXPECT_EQ(ids, (std::vector<uint16_t>{1844, 1843, 1842, 1841, 1840, 1839, 1844}));
  image->SetMode(7);  // changes nothing
  image->Enable(false);
  const uint64_t ticks = image->ticks();
  clock.Advance(200);
  Pass();
  EXPECT_EQ(image->ticks(), ticks);
  image->idleImageId = 1837;
  EXPECT_EQ(image->CurrentImageId(), 1837);
}

TEST_F(DisplayControlsTest, ASecondTransitionEndsTheFirstAtItsFinalPlace) {
  const Ref<CTransitionImage> image = Make<CTransitionImage>();
  image->GetView()->SetBounds(0, 0, 100, 50);
  image->StartTransition();
  clock.Advance(200);
  Pass();
  EXPECT_EQ(image->front_layer()->GetX(), 50);
  image->StartTransition();
  EXPECT_TRUE(image->running());
  clock.Advance(400);
  Pass();
  Pass();
  EXPECT_FALSE(image->running());
  EXPECT_EQ(image->front_layer()->GetX(), 0);
  EXPECT_EQ(image->back_layer()->GetAlpha(), 0);
}

TEST_F(DisplayControlsTest, AClockButtonPressReportsButItsPointerNoticesDoNot) {
  const Ref<CClockDisplay> clock_display = Make<CClockDisplay>();
  clock_display->GetView()->SetBounds(0, 0, 200, 60);
  clock_display->SetProperties({});
  EXPECT_NE(clock_display->timer_handle(), 0u);
  CPushButton* button = clock_display->button();
  button->SetActionId(reinterpret_cast<uint64_t>(clock_display.get()));
  button->OnPointerEnter({1, 1, 0, nullptr});
  EXPECT_TRUE(reports.empty());
  button->Activate();
  EXPECT_EQ(reports, (std::vector<Report>{{WidgetActionCode::kCommit, std::nullopt, {}}}));
}

TEST_F(DisplayControlsTest, GraphsAndSeparatorsPaintFromAnyOptions) {
  const Ref<CHistoryGraph> graph = Make<CHistoryGraph>();
  graph->GetView()->SetBounds(0, 0, 64, 32);
  // A full scale of 0 and a curve mode beyond the five curves draw only what they can.
  std::vector<AttributeNode> attributes{Attribute(attr::kWidth, 64), NumberAttribute(387, 0, 16)};
  graph->SetProperties(attributes);
  for (uint16_t i = 0; i < 100; ++i) graph->AddSample(i);
  Render();
  attributes[1] = NumberAttribute(387, 1, 16);
  AttributeNode curves{361, Bytes(224, 0)};
  curves.value[4] = 9;  // curve mode 9: none
  attributes.push_back(curves);
  graph->SetProperties(attributes);
  graph->GetView()->Invalidate();
  Render();
  graph->SetState(ControlState::kHidden);
  EXPECT_FALSE(graph->GetView()->IsVisible());
  const Ref<CSeparatorLine> line = Make<CSeparatorLine>();
  line->SetProperties({});
  line->GetView()->SetBounds(0, 40, 100, 20);
  EXPECT_EQ(line->line_view()->GetHeight(), 2);
  EXPECT_EQ(line->line_view()->GetY(), 10);
  EXPECT_EQ(line->line_view()->GetForeground(), 0xFFFFFFFFu);
}

}  // namespace
}  // namespace kova::toolkit
