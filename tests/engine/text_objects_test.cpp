// The engine's text-mode objects on the test firmware's console: the control base, the action reader, key
// bindings and click regions, and the subtitle control.
#include <gtest/gtest.h>

#include <array>

#include "common/shift_state.h"
#include "engine/hii/hii_strings.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/action_reader.h"
#include "engine/text/engine_object.h"
#include "engine/text/key_wait.h"
#include "engine/text/setup_app.h"
#include "engine/text/subtitle_control.h"
#include "engine/text/text_layout.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

ControlRecord SubtitleRecord(const uint8_t* opcode) {
  ControlRecord record;
  record.hii_handle = reinterpret_cast<HiiHandleValue>(kOwnPackageList);
  record.flags = ControlRecord::kInUse;
  record.control_type = control_type::kSubtitle;
  record.question = opcode;
  return record;
}

class TextObjects : public TextTest {};

TEST(ShiftState, PairsAreSatisfiedByEitherKeyAndTheValidBitIsIgnored) {
  const struct {
    uint32_t wanted;
    uint32_t state;
    bool match;
  } cases[] = {
      {0, kShiftValidBit, true},
      {0x03, kShiftValidBit | 0x01, true},  // both Shift keys named: right Shift
      {0x03, kShiftValidBit | 0x02, true},  // left Shift
      {0x03, kShiftValidBit, false},        // no Shift
      {0x02, 0x01, false},                  // left named, right pressed
      {0x03 | 0x0C, 0x01 | 0x08, true},     // Shift and Control, one of each
      {0x00, 0x04, false},                  // an unwanted modifier
  };
  for (const auto& c : cases) EXPECT_EQ(MatchShiftState(c.wanted, c.state), c.match) << c.wanted << " " << c.state;
}

TEST_F(TextObjects, ControlBaseKeepsColoursOfZeroAndRefusesRecordsWithoutData) {
  EngineControl control;
  ASSERT_EQ(control.SetColors(0x0E, 0x10), Status::kSuccess);
  EXPECT_EQ(control.SetColors(0, 0), Status::kSuccess);
  EXPECT_EQ(control.attribute(), 0x1E);
  (void)control.SetColors(0x0F, 0);
  EXPECT_EQ(control.foreground(), 0x0F);
  EXPECT_EQ(control.background(), 0x10);

  const uint8_t opcode[7] = {ifr::kSubtitle, 7, 201, 0, 0, 0, 0};
  ControlRecord record = SubtitleRecord(opcode);
  record.flags = 0;
  EXPECT_EQ(control.Init(record), Status::kUnsupported) << "no data flag";
  record.flags = ControlRecord::kInUse;
  record.question = nullptr;
  EXPECT_EQ(control.Init(record), Status::kUnsupported) << "no opcode";
  record.question = opcode;
  EXPECT_EQ(control.Init(record), Status::kSuccess);
  EXPECT_EQ(control.SetFocus(true), Status::kUnsupported);
}

TEST_F(TextObjects, EveryControlTypeHasItsClassAndNotice) {
  using K = NoticeKind;
  const struct {
    uint16_t type;
    std::optional<NoticeKind> notice;
  } rows[] = {
      {0x0E, K::kMenuEntryChosen}, {0x01, K::kGoToPage}, {0x02, K::kButtonChosen}, {0x03, std::nullopt},
      {0x13, K::kValueChanged},    {0x04, std::nullopt}, {0x05, std::nullopt},     {0x06, K::kValueChanged},
      {0x0A, K::kValueChanged},    {0x08, std::nullopt}, {0x0B, K::kValueChanged}, {0x0F, K::kValueChanged},
      {0x0D, K::kPasswordChanged}, {0x1B, std::nullopt}, {0x1C, std::nullopt},
  };
  for (const auto& row : rows) {
    std::optional<NoticeKind> notice = NoticeKind::kListIndex;
    EXPECT_NE(CreateTextControl(row.type, &notice), nullptr) << row.type;
    EXPECT_EQ(notice, row.notice) << row.type;
  }
  EXPECT_EQ(CreateTextControl(0x7F, nullptr), nullptr) << "a type without a row has no class";
  EXPECT_EQ(CreateTextControl(0x00, nullptr), nullptr);
}

TEST_F(TextObjects, TicksCountedWhileNobodyReadsArriveAsOneAction) {
  auto reader = ActionReader::Create();
  firmware_.AdvanceTime(3 * kTickMilliseconds);
  ASSERT_EQ(reader->Read(), Status::kSuccess);
  EXPECT_EQ(reader->kind(), ActionKind::kTick);
  EXPECT_EQ(reader->ticks(), 3u);

  // A held action stays until it is cleared.
  reader->Clear();
  firmware_.keyboard().PressChar(u'a');
  ASSERT_EQ(reader->Read(), Status::kSuccess);
  firmware_.keyboard().PressChar(u'b');
  ASSERT_EQ(reader->Read(), Status::kSuccess);
  EXPECT_EQ(reader->key().character, u'a');
  reader->Clear();
  ASSERT_EQ(reader->Read(), Status::kSuccess);
  EXPECT_EQ(reader->key().character, u'b');
  reader->Clear();
  EXPECT_EQ(reader->Read(), Status::kUnsupported) << "no key within the wait";
}

TEST_F(TextObjects, TypeAheadBehindAKeyIsDropped) {
  firmware_.keyboard().PressChar(u'1');
  firmware_.keyboard().PressChar(u'2');
  KeyRecord key{};
  ASSERT_EQ(ReadKeyStrokeTimed(key), Status::kSuccess);
  EXPECT_EQ(key.character, u'1');
  EXPECT_EQ(ReadKeyStrokeTimed(key), Status::kNotReady);
}

TEST_F(TextObjects, KeyBindingsMatchKeyAndShiftState) {
  const struct {
    KeyBindingRow row;
    KeyRecord key;
    bool fires;
  } cases[] = {
      {{efi::scan::kF1, 0, 0, 0}, {.scan_code = efi::scan::kF1, .shift_state = kShiftValidBit}, true},
      {{efi::scan::kF1, 0, 0, 0}, {.scan_code = efi::scan::kF1, .character = u'x'}, false},
      {{efi::scan::kF1, 0, 0x03, 0}, {.scan_code = efi::scan::kF1, .shift_state = kShiftValidBit | 0x01}, true},
      {{efi::scan::kF1, 0, 0x03, 0}, {.scan_code = efi::scan::kF1, .shift_state = kShiftValidBit | 0x02}, true},
      {{efi::scan::kF1, 0, 0x03, 0}, {.scan_code = efi::scan::kF1, .shift_state = kShiftValidBit}, false},
  };
  for (const auto& c : cases) {
    KeyBinding binding;
    binding.Init(c.row);
    int fired = 0;
    (void)binding.SetHandler([&](EngineObject&, ControlNotice*) { ++fired; }, nullptr);
    ActionReader action;
    action.SetKey(c.key);
    EXPECT_EQ(binding.OnAction(action), c.fires ? Status::kSuccess : Status::kUnsupported);
    EXPECT_EQ(fired, c.fires ? 1 : 0);
    EXPECT_EQ(action.kind(), c.fires ? ActionKind::kNone : ActionKind::kKey) << "a taken action is cleared";
  }
}

PageRecord CurrentPage;
const PageRecord* TheCurrentPage() { return &CurrentPage; }

TEST_F(TextObjects, ClickRegionsIncludeTheirBorderAndFireNotOnAModalPage) {
  ClickRegion region;
  region.Init({54, 13, 78, 21, 1}, TheCurrentPage);
  int fired = 0;
  (void)region.SetHandler([&](EngineObject&, ControlNotice*) { ++fired; }, nullptr);
  const struct {
    uint32_t column;
    uint32_t row;
    uint32_t page_flags;
    bool fires;
  } cases[] = {
      {78, 21, 0, true},
      {79, 21, 0, false},
      {54, 12, 0, false},
      {60, 15, PageRecord::kModal, false},
  };
  for (const auto& c : cases) {
    CurrentPage.flags = c.page_flags;
    fired = 0;
    ActionReader action;
    action.SetClick({.row = c.row, .column = c.column});
    EXPECT_EQ(region.OnAction(action), c.fires ? Status::kSuccess : Status::kUnsupported) << c.column;
    EXPECT_EQ(fired, c.fires ? 1 : 0);
  }
  ClickRegion without_page;
  without_page.Init({0, 0, 99, 30, 0}, nullptr);
  ActionReader click;
  click.SetClick({.row = 1, .column = 1});
  EXPECT_EQ(without_page.OnAction(click), Status::kUnsupported);
}

TEST_F(TextObjects, SubtitleAlignmentAboveTwoIsRefused) {
  const uint8_t opcode[7] = {ifr::kSubtitle, 7, 201, 0, 0, 0, 0};
  SubtitleControl subtitle;
  ASSERT_EQ(subtitle.Init(SubtitleRecord(opcode)), Status::kSuccess);
  ASSERT_EQ(subtitle.SetAlignment(2), Status::kSuccess);
  EXPECT_EQ(subtitle.SetAlignment(3), Status::kInvalidParameter);
  EXPECT_EQ(subtitle.alignment(), Alignment::kRight);
}

TEST_F(TextObjects, AHelpTextScrollsWithMUntilItsLastLineIsAtTheBottom) {
  std::u16string help;
  for (int i = 1; i <= 20; ++i) help += u"Help line " + Number(i) + (i < 20 ? u"\r\n" : u"");
  const uint16_t id = SetStringAllLanguages(kOwnPackageList, 0, help);
  const uint8_t opcode[7] = {ifr::kSubtitle, 7, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), 0, 0, 0};

  const auto press = [](SubtitleControl& subtitle, char16_t key, int times) {
    for (int i = 0; i < times; ++i) {
      ActionReader action;
      action.SetKey({.character = key});
      EXPECT_EQ(subtitle.OnAction(action), Status::kUnsupported) << "the key goes on to the others";
    }
  };
  SubtitleControl help_frame;
  ASSERT_EQ(help_frame.Init(SubtitleRecord(opcode)), Status::kSuccess);
  help_frame.set_frame_kind(kHelpFrameKind);
  (void)help_frame.SetPosition(67, 3);
  (void)help_frame.SetSize(30, 11);
  ASSERT_EQ(help_frame.Draw(), Status::kSuccess);
  press(help_frame, u'm', 15);
  EXPECT_EQ(help_frame.scroll_offset(), 9);
  EXPECT_TRUE(RowShows(13, u"Help line 20"));
  EXPECT_TRUE(RowShows(3, u"Help line 10"));
  press(help_frame, u'k', 10);
  EXPECT_EQ(help_frame.scroll_offset(), 0);

  SubtitleControl elsewhere;
  ASSERT_EQ(elsewhere.Init(SubtitleRecord(opcode)), Status::kSuccess);
  (void)elsewhere.SetSize(30, 11);
  press(elsewhere, u'm', 3);
  EXPECT_EQ(elsewhere.scroll_offset(), 0);
}

TEST_F(TextObjects, TheLayoutFollowsTheScreensWidth) {
  const struct {
    int columns;
    int rows;
    uint16_t prompt_width;
    uint32_t legend_right;
  } cases[] = {{100, 31, 37, 99}, {80, 25, 24, 78}};
  for (const auto& c : cases) {
    GetTextScreen().SetGeometry(c.columns, c.rows);
    PrepareTextPopupLayout();
    EXPECT_EQ(GetTextLayout().prompt_width, c.prompt_width);
    EXPECT_EQ(GetTextLayout().margin, 2);
    EXPECT_EQ(TextClickAreas().back().target, ClickTarget::kLegend);
    EXPECT_EQ(TextClickAreas().back().region.right, c.legend_right);
  }
}

// A control of a fixed height, shown or suppressed.
class Block : public EngineControl {
 public:
  Block(uint16_t rows, bool suppressed) : rows_(rows), suppressed_(suppressed) {}
  Result<uint16_t> GetHeight(const FrameGeometry*) override { return rows_; }
  bool suppressed() const { return suppressed_; }

 private:
  uint16_t rows_;
  bool suppressed_;
};

ControlCondition BlockCondition(const EngineControl& control) {
  return static_cast<const Block&>(control).suppressed() ? ControlCondition::kSuppressed : ControlCondition::kNormal;
}

TEST_F(TextObjects, AFrameShowsTheControlsThatFitAndPassesOverHiddenOnes) {
  Block a(4, false), hidden(4, true), b(4, false), c(4, false);
  EngineControl* controls[] = {&a, &hidden, &b, &c};
  const FrameGeometry frame{.width = 50, .height = 10};
  EXPECT_EQ(FindFrameVisibleRange(controls, frame, 0, true, BlockCondition), 2) << "a, the hidden one, b";
  EXPECT_EQ(FindFrameVisibleRange(controls, frame, 3, false, BlockCondition), 1) << "c, b, the hidden one";
  Block tall(12, false);
  EngineControl* too_tall[] = {&tall};
  EXPECT_FALSE(FindFrameVisibleRange(too_tall, frame, 0, true, BlockCondition));
}

}  // namespace
}  // namespace kova::test
