// The engine's popups on the test firmware's console: message boxes with their buttons and progress bar, the edit
// popup, the list popup and the popup base's placement.
#include <gtest/gtest.h>

#include <array>

#include "engine/hii/hii_strings.h"
#include "engine/hooks/hooks.h"
#include "engine/ifr/ifr_opcodes.h"
#include "engine/text/action_reader.h"
#include "engine/text/edit_popup.h"
#include "engine/text/list_popup.h"
#include "engine/text/message_box.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;

int Rejections = 0;
void CountRejection() { ++Rejections; }
constexpr HookHandler kCountRejection[] = {CountRejection};
const HookRow kRejectionRows[] = {{HookId::kInputRejected, kCountRejection}};

class TextPopups : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    Rejections = 0;
  }
  void TearDown() override {
    SetHookTable({});
    TextTest::TearDown();
  }
  void Press(uint16_t scan, char16_t c = 0) { Script({{scan, c}}); }
};

TEST_F(TextPopups, YesNoAndOkBoxesAnswerTheirButtons) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    uint8_t type;
    std::vector<std::pair<uint16_t, char16_t>> keys;
    uint8_t answer;
  } cases[] = {
      {3, {{0, u'\r'}}, 0},
      {3, {{efi::scan::kRight, 0}, {0, u'\r'}}, 1},
      {3, {{efi::scan::kRight, 0}, {efi::scan::kLeft, 0}, {0, u'\r'}}, 0},
      {3, {{efi::scan::kEsc, 0}}, 1},
      {1, {{0, u'\r'}}, 0},
      {1, {{efi::scan::kEsc, 0}}, 1},
      {2, {{efi::scan::kRight, 0}, {0, u'\r'}}, 1},
  };
  for (const auto& c : cases) {
    for (const auto& [scan, character] : c.keys) Press(scan, character);
    EXPECT_EQ(EngineMessageBox({200, 201}, c.type), c.answer) << static_cast<int>(c.type);
    EXPECT_TRUE(ScriptDone());
  }
}

TEST_F(TextPopups, AConfirmationWithoutAReaderGetsOneForItsRunAndLeavesNone) {
  ASSERT_EQ(SharedActionReader(), nullptr);
  Press(0, u'\r');
  EXPECT_EQ(EngineMessageBox({200, 201}, 3), 0) << "the box ran and read its key";
  EXPECT_EQ(SharedActionReader(), nullptr);

  // A reader that someone else made stays.
  {
    const ScopedSharedReader mine;
    ActionReader* before = SharedActionReader();
    Press(0, u'\r');
    EXPECT_EQ(EngineMessageBox({200, 201}, 1), 0);
    EXPECT_EQ(SharedActionReader(), before);
  }
  EXPECT_EQ(SharedActionReader(), nullptr);
}

TEST_F(TextPopups, AWideMessageMakesABoxOf45ColumnsAndWraps) {
  const uint16_t id = SetStringAllLanguages(kOwnPackageList, 0,
                                            u"This message is a good deal wider than forty-one cells of the screen");
  MessageBox box;
  ASSERT_EQ(box.Init({200, id}), Status::kSuccess);
  (void)box.SetType(1);
  ASSERT_EQ(box.Draw(), Status::kSuccess);
  EXPECT_EQ(box.width(), kMessageBoxMaxWidth);
  EXPECT_GE(box.height(), 4 + 2 + 2) << "two lines of message, the button row";
  EXPECT_TRUE(ScreenShows(u"This message is a good deal wider"));
  EXPECT_TRUE(ScreenShows(u"Ok"));
}

TEST_F(TextPopups, AFiveLineMessageIsDrawnWholeAndCentred) {
  MessageBox box;
  ASSERT_EQ(box.Init({200, 202}), Status::kSuccess);
  ASSERT_EQ(box.Draw(), Status::kSuccess);
  for (const char16_t* line : {u"Line one", u"Line two", u"Line three", u"Line four", u"Line five"}) {
    EXPECT_TRUE(ScreenShows(line));
  }
  // "Line one" is one cell narrower than "Line three": centred, it starts one cell later.
  const std::u16string one = firmware_.console().Row(box.top() + 2);
  const std::u16string three = firmware_.console().Row(box.top() + 4);
  EXPECT_EQ(one.find(u"Line one"), three.find(u"Line three") + 1);
}

TEST_F(TextPopups, TheProgressBarIsClampedAndShowsItsPercentage) {
  const struct {
    uint64_t percent;
    std::u16string text;
    bool full;
    bool empty;
  } cases[] = {{0, u"0%", false, true}, {50, u"50%", false, false}, {150, u"100%", true, false}};
  for (const auto& c : cases) {
    MessageBox box;
    ASSERT_EQ(box.Init({200, 201}), Status::kSuccess);
    (void)box.SetType(5);
    box.SetPercentage(c.percent);
    ASSERT_EQ(box.Draw(), Status::kSuccess);
    const int bar_row = box.top() + box.height() - 2;
    const std::u16string row = firmware_.console().Row(bar_row);
    const size_t cells = std::count(row.begin(), row.end(), u'\u2588');
    EXPECT_EQ(cells == 0, c.empty) << c.percent;
    EXPECT_EQ(cells == static_cast<size_t>(box.width() - 2), c.full) << c.percent;
    EXPECT_TRUE(RowShows(bar_row - 1, c.text)) << c.percent;
  }
}

// A STRING question made up for the edit popup: prompt 204, the maximum length given.
std::array<uint8_t, 16> StringOpcode(uint8_t maximum) {
  std::array<uint8_t, 16> op{};
  op[0] = ifr::kString;
  op[1] = 16;
  op[2] = 204;
  op[14] = maximum;
  return op;
}

ControlRecord RecordOf(const uint8_t* op) {
  ControlRecord record;
  record.hii_handle = reinterpret_cast<HiiHandleValue>(kOwnPackageList);
  record.flags = ControlRecord::kInUse;
  record.control_type = control_type::kString;
  record.question = op;
  return record;
}

Status Type(EditPopup& popup, KeyRecord key) {
  ActionReader action;
  action.SetKey(key);
  return popup.OnAction(action);
}

TEST_F(TextPopups, TheEditPopupAcceptsWhatItsModeAllowsAndEscapeRestores) {
  SetHookTable(kRejectionRows);
  const auto op = StringOpcode(4);
  {
    EditPopup masked;
    masked.SetMode(EditMode::kMasked);
    ASSERT_EQ(masked.Init(RecordOf(op.data())), Status::kSuccess);
    (void)Type(masked, {.character = u'\u00E9'});
    EXPECT_EQ(masked.entry(), u"");
    EXPECT_EQ(Rejections, 1);
  }
  EditPopup plain;
  plain.SetText(u"ab");
  ASSERT_EQ(plain.Init(RecordOf(op.data())), Status::kSuccess);
  EXPECT_EQ(plain.entry(), u"ab");
  (void)Type(plain, {.character = u'\u00E9'});
  (void)Type(plain, {.character = u'c'});
  EXPECT_EQ(plain.entry(), u"ab\u00E9c");
  (void)Type(plain, {.character = u'd'});
  EXPECT_EQ(plain.entry(), u"ab\u00E9c") << "past the maximum length";
  EXPECT_EQ(Rejections, 2);
  (void)Type(plain, {.scan_code = 0, .key_code = 31});  // CapsLock alone
  EXPECT_EQ(Rejections, 2);
  (void)Type(plain, {.scan_code = efi::scan::kEsc});
  EXPECT_EQ(plain.entry(), u"ab") << "the text before the first change";
}

TEST_F(TextPopups, AMaskedEntryAndItsSavedCopyAreWipedWhole) {
  const auto op = StringOpcode(8);
  EditPopup popup;
  popup.SetMode(EditMode::kMasked);
  popup.SetText(u"hunter");
  ASSERT_EQ(popup.Init(RecordOf(op.data())), Status::kSuccess);
  (void)Type(popup, {.character = u'\b'});
  for (char16_t c : std::u16string_view(u"12")) (void)Type(popup, {.character = c});
  ASSERT_EQ(popup.entry(), u"hunte12");
  ASSERT_EQ(popup.saved_text(), u"hunter");
  popup.WipeEntries();
  for (char16_t c : popup.entry_buffer()) EXPECT_EQ(c, 0);
  for (char16_t c : popup.saved_buffer()) EXPECT_EQ(c, 0);
}

ListItems NumberedItems(int count) {
  ListItems list;
  list.handle = kOwnPackageList;
  list.title_id = 209;
  for (int i = 0; i < count; ++i) list.items.push_back({.string_id = static_cast<uint16_t>(300 + i)});
  return list;
}

Status SendKey(ListPopup& popup, uint16_t scan, char16_t c = 0) {
  ActionReader action;
  action.SetKey({.scan_code = scan, .character = c});
  return popup.OnAction(action);
}

TEST_F(TextPopups, FortyItemsScrollAndKeepTheCurrentOneVisible) {
  ListPopup popup;
  ASSERT_EQ(popup.SetItems(NumberedItems(40)), Status::kSuccess);
  ASSERT_EQ(popup.Draw(), Status::kSuccess);
  EXPECT_TRUE(popup.scroll_bar());
  for (int i = 1; i < 40; ++i) {
    (void)SendKey(popup, efi::scan::kDown);
    ASSERT_EQ(popup.Draw(), Status::kSuccess);
    EXPECT_EQ(popup.current(), i);
    EXPECT_GE(popup.current(), popup.first_visible());
    EXPECT_LE(popup.current(), popup.last_visible());
  }
  (void)SendKey(popup, efi::scan::kDown);
  EXPECT_EQ(popup.current(), 0) << "down on the last wraps to the first";
  (void)popup.Draw();
  EXPECT_EQ(popup.first_visible(), 0);
}

TEST_F(TextPopups, ItemListsSkipDisabledRowsWrapToNormalOnesAndAnswerHotKeys) {
  ListItems list = NumberedItems(5);
  list.items[0].state = ListItemState::kDisabled;
  list.items[4].state = ListItemState::kDisabled;
  list.items[2].string_id = 0;  // a separator
  list.items.push_back({.string_id = 305, .character = u'x', .state = ListItemState::kHotKey});
  list.hidden = 1;
  ListPopup popup;
  ASSERT_EQ(popup.SetItems(list), Status::kSuccess);
  std::vector<int> chosen;
  (void)popup.SetHandler([&](EngineObject&, ControlNotice* notice) { chosen.push_back(notice ? notice->index : -1); },
                         nullptr);
  popup.set_current(1);
  (void)SendKey(popup, efi::scan::kDown);
  EXPECT_EQ(popup.current(), 3) << "past the separator";
  (void)SendKey(popup, efi::scan::kDown);
  EXPECT_EQ(popup.current(), 1) << "the last is disabled: wrap to the first normal one";
  (void)SendKey(popup, efi::scan::kUp);
  EXPECT_EQ(popup.current(), 3) << "up from the first selectable: the last normal one";
  (void)SendKey(popup, 0, u'x');
  EXPECT_EQ(chosen, std::vector<int>{5});
  EXPECT_EQ(popup.current(), 3) << "a hot-key entry does not become current";
  (void)SendKey(popup, 0, u'\r');
  (void)SendKey(popup, efi::scan::kEsc);
  EXPECT_EQ(chosen, (std::vector<int>{5, 3, -1}));
}

TEST_F(TextPopups, AQuestionsOptionsAreListedUnderItsPrompt) {
  std::array<uint8_t, 15> checkbox{};
  checkbox[0] = ifr::kCheckbox;
  checkbox[1] = 15;
  checkbox[2] = 204;  // the prompt
  ListPopup popup;
  ASSERT_EQ(popup.Init(RecordOf(checkbox.data())), Status::kSuccess);
  EXPECT_FALSE(popup.item_mode());
  EXPECT_EQ(popup.listed(), 2);
  ASSERT_EQ(popup.Draw(), Status::kSuccess);
  GetTextScreen().Flush();
  EXPECT_TRUE(ScreenShows(u"Name"));
  EXPECT_TRUE(ScreenShows(u"Disabled"));
  EXPECT_TRUE(ScreenShows(u"Enabled"));
  std::vector<int> chosen;
  (void)popup.SetHandler([&](EngineObject&, ControlNotice* notice) { chosen.push_back(notice ? notice->index : -1); },
                         nullptr);
  (void)SendKey(popup, efi::scan::kUp);
  EXPECT_EQ(popup.current(), 1) << "up from the first wraps to the last";
  (void)SendKey(popup, efi::scan::kPageUp);
  EXPECT_EQ(popup.current(), 0);
  (void)SendKey(popup, efi::scan::kPageDown);
  EXPECT_EQ(popup.current(), 1) << "not past the last";
  (void)SendKey(popup, 0, u'\r');
  EXPECT_EQ(chosen, std::vector<int>{1});
}

TEST_F(TextPopups, APopupWiderThanTheScreenIsNarrowedAndOneTallerStartsAtTheTop) {
  PopupBase wide;
  (void)wide.SetColors(0x0F, 0x10);
  (void)wide.SetSize(140, 5);
  ASSERT_EQ(wide.Draw(), Status::kSuccess);
  EXPECT_EQ(wide.width(), 90);
  EXPECT_EQ(wide.left(), 5);

  PopupBase tall;
  (void)tall.SetColors(0x0F, 0x10);
  (void)tall.SetSize(20, 60);
  tall.SetFrame(true);
  tall.SetBelowText(u"below\r\nthe box");
  tall.SetTitle(u"Tall");
  ASSERT_EQ(tall.Draw(), Status::kSuccess);
  EXPECT_EQ(tall.top(), 0);
  GetTextScreen().MarkAllDirty();
  GetTextScreen().Flush();
  EXPECT_EQ(firmware_.console().At(99, 30).c, u' ') << "the last cell is never written";
}

}  // namespace
}  // namespace kova::test
