// The text-mode front end, assembled over parsed forms and driven by keys on the test firmware's console: the six
// frames, the menu bar and the way back, scrolling and focus, and every control editing its question through the
// cache and its driver.
#include <gtest/gtest.h>

#include "engine/expr/control_values.h"
#include "engine/ifr/ifr_accessors.h"
#include "engine/settings/save_discard.h"
#include "engine/store/store_seams.h"
#include "engine/store/variable_cache.h"
#include "engine/text/control_parts.h"
#include "engine/text/date_time_controls.h"
#include "engine/text/menu_control.h"
#include "engine/text/numeric_control.h"
#include "engine/text/selection_control.h"
#include "engine/text/statement_controls.h"
#include "engine/text/text_colors.h"
#include "platform/efi/guids.h"
#include "platform/firmware.h"
#include "tests/engine/text_app_fixture.h"

namespace kova::test {
namespace {

using namespace kova::engine;
namespace s = board_string;

// Main, Many and Modal are the tabs of the menu bar. Sub is reached from Main and Deep from Sub;
// the tests open Extra directly.
constexpr uint16_t kMainForm = 0x2710;
constexpr uint16_t kSubForm = 0x2711;
constexpr uint16_t kDeepForm = 0x2712;
constexpr uint16_t kManyForm = 0x2713;
constexpr uint16_t kModalForm = 0x2714;
constexpr uint16_t kExtraForm = 0x2715;
constexpr efi::Guid kSetupGuid = efi::kSetupVariableGuid;
constexpr TextAppTest::Key kDown{efi::scan::kDown, 0};
constexpr TextAppTest::Key kUp{efi::scan::kUp, 0};
constexpr TextAppTest::Key kLeft{efi::scan::kLeft, 0};
constexpr TextAppTest::Key kRight{efi::scan::kRight, 0};
constexpr TextAppTest::Key kEsc{efi::scan::kEsc, 0};
constexpr TextAppTest::Key kEnd{efi::scan::kEnd, 0};
constexpr TextAppTest::Key kHome{efi::scan::kHome, 0};
constexpr TextAppTest::Key kPageUp{efi::scan::kPageUp, 0};
constexpr TextAppTest::Key kPageDown{efi::scan::kPageDown, 0};
constexpr TextAppTest::Key kEnter{0, u'\r'};
constexpr TextAppTest::Key kPlus{0, u'+'};
constexpr TextAppTest::Key kMinus{0, u'-'};
constexpr TextAppTest::Key kTab{0, u'\t'};

using TextApp = TextAppTest;

// An event of the notify-signal kind needs a notify function, even where a test only wants to
// signal its group.
void EFIAPI IgnoreSignal(efi::Event, void*) {}

TEST_F(TextApp, APageShowsSixFramesWithMenuBarHelpAndKeyLegend) {
  Open(kMainForm);
  const auto frames = TextFrameTable();
  ASSERT_EQ(frames.size(), 6u);
  EXPECT_TRUE(RowShows(0, u"Setup Utility")) << "the title bar";
  EXPECT_TRUE(RowShows(1, u" Main ")) << "the menu bar";
  EXPECT_TRUE(RowShows(1, u" Many "));
  EXPECT_TRUE(RowShows(1, u" Modal"));
  EXPECT_FALSE(RowShows(1, u" Sub ")) << "a sub-form is no tab";
  EXPECT_TRUE(RowShows(3, u"Mode")) << "the first question";
  EXPECT_TRUE(RowShows(3, u"[Off]"));
  EXPECT_TRUE(ScreenShows(u"Help text")) << "the focused question's help";
  EXPECT_TRUE(RowShows(16, u"Esc: Exit")) << "the key legend";
  EXPECT_TRUE(RowShows(30, u"Version")) << "the footer";
  // The help stands in its frame, right of the question list.
  EXPECT_NE(firmware_.console().Row(3).find(u"Help text"), std::u16string::npos);
  // The position found in the row is the screen column, so this checks that the help begins at
  // column 67 or later, right of the questions.
  EXPECT_GE(firmware_.console().Row(3).find(u"Help text"), 67u);
  // The menu bar names the current tab in its own colours.
  const int main_column = static_cast<int>(firmware_.console().Row(1).find(u" Main "));
  // Both names are searched with their blanks. One column further on stands the first letter, and
  // the two letters' attributes are compared.
  const int many_column = static_cast<int>(firmware_.console().Row(1).find(u" Many "));
  EXPECT_NE(GetTextScreen().AttributeAt(main_column + 1, 1), GetTextScreen().AttributeAt(many_column + 1, 1));
}

TEST_F(TextApp, SubFormsOpenAndEscapeReturnsAlongTheHistory) {
  Open(kMainForm);
  // Question 10 is the reference to the sub-form. Question 21 there leads on to the deep form,
  // which makes a history of two steps that the two escapes below undo one at a time.
  Focus(10);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  EXPECT_TRUE(RowShows(3, u"Checked"));
  EXPECT_TRUE(RowShows(1, u" Main")) << "a sub-page shows its top-level tab";
  EXPECT_FALSE(RowShows(1, u" Many ")) << "and only that";
  Focus(21);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kDeepForm));
  EXPECT_TRUE(ScreenShows(u"Deep text"));
  EXPECT_TRUE(ScreenShows(u"Info")) << "a text shows its second text";
  Drive({kEsc});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  Drive({kEsc});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kMainForm));
  EXPECT_TRUE(RowShows(3, u"Mode"));
}

TEST_F(TextApp, TheMenuBarSwitchesTabsButAModalFormHoldsIt) {
  Open(kMainForm);
  Drive({kRight});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kManyForm));
  // From Many the first left goes to Main and the second wraps round to Modal.
  Drive({kLeft, kLeft});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kModalForm)) << "left from the first tab wraps to the last";
  // Left, right and escape all go through one after the other; staying on the page shows that none
  // of them got out.
  Drive({kLeft, kRight, kEsc});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kModalForm)) << "the modal form holds the bar";
  Open(kSubForm);
  Drive({kLeft, kRight});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kSubForm)) << "a sub-page's bar changes nothing";
}

TEST_F(TextApp, FortyQuestionsScrollAndUpWraps) {
  Open(kManyForm);
  SetupFrame& questions = list();
  EXPECT_EQ(questions.focused_index(), 0u);
  EXPECT_TRUE(questions.scroll_bar_shown());
  EXPECT_EQ(GetTextScreen().CharacterAt(65, 3), u'\u25B2');
  EXPECT_EQ(GetTextScreen().CharacterAt(65, 27), u'\u25BC');
  const uint32_t last = questions.last_visible();
  EXPECT_EQ(last, 24u) << "25 one-row questions fill the 26-row list";
  // 24 steps take the focus from question 0 to 24, the last one on the screen, and the list does
  // not move. The next step has to scroll, which brings item 1 to the top row.
  for (uint32_t i = 0; i < last; ++i) Drive({kDown});
  EXPECT_EQ(questions.focused_index(), last);
  EXPECT_EQ(questions.first_visible(), 0u);
  Drive({kDown});
  EXPECT_EQ(questions.focused_index(), last + 1);
  EXPECT_EQ(questions.first_visible(), 1u) << "down on the last visible question scrolls by one";
  EXPECT_TRUE(RowShows(3, u"Item 1"));
  Drive({kEnd});
  EXPECT_EQ(questions.last_visible(), 39u);
  EXPECT_EQ(questions.focused_index(), 39u);
  Drive({kHome});
  EXPECT_EQ(questions.first_visible(), 0u);
  EXPECT_EQ(questions.focused_index(), 0u);
  // First visible and focus are both at 0 here, so up has to jump to the far end and bring item 39
  // onto the screen.
  Drive({kUp});
  EXPECT_EQ(questions.focused_index(), 39u) << "up on the first question wraps to the last";
  EXPECT_TRUE(ScreenShows(u"Item 39"));
  Drive({kDown});
  EXPECT_EQ(questions.focused_index(), 0u) << "and down on the last back to the first";
}

TEST_F(TextApp, SuppressedQuestionsAreSkippedAndGreyedOnesCannotBeChanged) {
  Open(kMainForm);
  EXPECT_FALSE(ScreenShows(u"Hidden"));
  EXPECT_TRUE(ScreenShows(u"Greyed"));
  const size_t greyed = IndexOf(11);
  // A direct focus must be refused too, as the walk below shows only that the down key skips the
  // question.
  EXPECT_NE(list().control(greyed)->SetFocus(true), Status::kSuccess);
  // Walking the whole list never lands on the greyed or the hidden question.
  for (int i = 0; i < 20; ++i) {
    Drive({kDown});
    const uint16_t id = list().focused()->header().question_id;
    EXPECT_NE(id, 11) << "step " << i;
    EXPECT_NE(id, 12) << "step " << i;
  }
  const int row = list().control(greyed)->row();
  // The low four bits of an attribute are the text colour, and 8 is dark grey. The background is
  // masked out, as it is not what is checked.
  EXPECT_EQ(GetTextScreen().AttributeAt(list().control(greyed)->column() + PromptColumn() + 1, row) & 0x0F, 0x08)
      << "drawn in grey";
  const Bytes before = Setup(60, 1);
  // The plus key goes straight to the control, because Drive would hand it to the focused one and
  // this question can never be focused.
  ActionReader plus;
  plus.SetKey({0, u'+', 0, 0, {}, 0, 0});
  EXPECT_EQ(list().control(greyed)->OnAction(plus), Status::kUnsupported);
  EXPECT_EQ(Setup(60, 1), before);
}

TEST_F(TextApp, SelectionAndCheckBoxCycleThroughTheCache) {
  Open(kMainForm);
  EXPECT_EQ(Setup(0, 1), Bytes{0}) << "the stored value";
  Focus(1);
  Drive({kPlus});
  EXPECT_EQ(Setup(0, 1), Bytes{1});
  // The options hold 0, 1 and 2. From 1 the first plus gives 2 and the second wraps to 0; the
  // minus that follows wraps back to 2.
  Drive({kPlus, kPlus});
  EXPECT_EQ(Setup(0, 1), Bytes{0}) << "plus on the last option selects the first";
  Drive({kMinus});
  EXPECT_EQ(Setup(0, 1), Bytes{2}) << "minus on the first selects the last";
  EXPECT_TRUE(RowShows(list().focused()->row(), u"[Auto]"));
  // Enter chooses in the list popup.
  Drive({kEnter});
  EXPECT_TRUE(list().focused()->editing());
  // The popup opens on the present option, 2, so one step up and enter choose 1.
  Drive({kUp, kEnter});
  EXPECT_EQ(Setup(0, 1), Bytes{1});
  EXPECT_FALSE(list().focused()->editing());
  Focus(2);
  Drive({kPlus});
  EXPECT_EQ(Setup(1, 1), Bytes{1});
  EXPECT_TRUE(RowShows(list().focused()->row(), u"[Enabled]"));
}

TEST_F(TextApp, AFocusedSelectionsValueIsOneBarToTheControlsEnd) {
  Open(kMainForm);
  EngineControl* choice = Focus(1);
  Show();
  const TextScreen& screen = GetTextScreen();
  const int row = choice->row();
  const int value = choice->column() + PromptColumn();
  // "[Off]" takes five cells, so this is the first cell after the value, and last is near the
  // control's right end. Equal attributes at both show a bar that runs on beyond the text.
  const int after = value + static_cast<int>(std::u16string_view(u"[Off]").size());
  const int last = choice->column() + choice->width() - 2;
  ASSERT_LT(after, last);
  const uint8_t focused = screen.AttributeAt(value, row);
  for (const int column : {after, last}) EXPECT_EQ(screen.AttributeAt(column, row), focused) << column;
  Focus(2);
  Show();
  // With the focus on another question the bar must be gone. The colour of the value changes, and
  // the cell after it follows.
  EXPECT_NE(screen.AttributeAt(value, row), focused);
  EXPECT_EQ(screen.AttributeAt(after, row), screen.AttributeAt(value, row)) << "unfocused, the value's own colours";
}

// The values changed behind the running front end: it draws again, and after a discard or loaded defaults (not
// after a new language) the focused question stops editing the old value.
TEST_F(TextApp, ARefreshEndsTheFocusedEditUnlessOnlyTheLanguageChanged) {
  Open(kMainForm);
  Focus(1);
  Drive({kEnter});
  ASSERT_TRUE(list().focused()->editing());
  // Cleared first, so that a true value afterwards can only come from the refresh.
  app().redraw = false;
  RefreshSetupApp(true);
  EXPECT_TRUE(app().redraw);
  EXPECT_TRUE(list().focused()->editing());
  RefreshSetupApp(false);
  EXPECT_FALSE(list().focused()->editing());

  // Any result but kNone will do; the nested clean-up must reset it while it leaves the
  // application registered.
  app().exit_result = ExitResult::kSaved;
  ReleaseSetupApp(true);
  EXPECT_EQ(GetSetupApp(), &app()) << "a nested flow's clean-up keeps it";
  EXPECT_EQ(app().exit_result, ExitResult::kNone);
  ReleaseSetupApp(false);
  EXPECT_EQ(GetSetupApp(), nullptr);
  // The fixture still owns the application, so the pointer that the full release cleared is put
  // back for TearDown.
  SetSetupApp(&app());
}

TEST_F(TextApp, ASelectionWhoseValueMatchesNoOptionIsRepairedInTheCache) {
  // The options hold 0, 1 and 2, so 9 matches none. It is set before the page opens, since opening
  // the page is what repairs the value.
  const uint8_t bad[] = {9};
  SetSetup(0, bad);
  Open(kMainForm);
  EXPECT_TRUE(RowShows(3, u"[On]")) << "the option of its default";
  EXPECT_EQ(Setup(0, 1), Bytes{1}) << "and the cache holds it";
}

// Where a question names no default, the defaults copy holds only what the store held once: it does not choose.
TEST_F(TextApp, ASelectionWithoutADefaultIsRepairedToItsSmallestOption) {
  CacheEntries& standard = GetVariableCache().standard;
  ASSERT_GT(standard.size(), 0u);
  ASSERT_GT(standard[0].size(), 76u);
  // Puts the value of another valid option into the defaults copy. A repair that trusted the copy
  // would give 1, while the expected smallest option is 0.
  standard[0][76] = 1;
  const uint8_t unknown[] = {7};
  SetSetup(76, unknown);
  Open(kExtraForm);
  EXPECT_EQ(Setup(76, 1), Bytes{0});
  EXPECT_TRUE(RowShows(list().control(IndexOf(42))->row(), u"[First]"));
}

TEST_F(TextApp, ASelectionsListStaysClearOfTheScreensRightEdge) {
  Open(kExtraForm);
  auto* choice = static_cast<SelectionControl*>(Focus(42));
  Drive({kEnter});
  ASSERT_NE(choice->popup(), nullptr);
  // One option of this question is 120 characters long and the screen has 100 columns, so the list
  // has to stop at 95 and cut the text.
  EXPECT_LE(choice->popup()->width(), GetTextScreen().columns() - 5) << "an option wider than the screen";
  Drive({kDown, kEnter});
  EXPECT_EQ(Setup(76, 1), Bytes{1}) << "and it is chosen as any other";
}

TEST_F(TextApp, NumbersAreTypedSteppedAndRefusedOutsideTheirRange) {
  Open(kMainForm);
  Focus(3);
  // Typing replaces the number shown instead of adding to it. From 42 one plus gives 43 and two
  // minuses give 41, the value that the refusals below have to keep.
  Drive(u"42");
  Drive({kEnter});
  EXPECT_EQ(Setup(2, 1), Bytes{42});
  EXPECT_TRUE(RowShows(list().focused()->row(), u"42"));
  Drive({kPlus});
  EXPECT_EQ(Setup(2, 1), Bytes{43});
  Drive({kMinus, kMinus});
  EXPECT_EQ(Setup(2, 1), Bytes{41});
  // 300 does not fit the one-byte question: the range box, and the value stays.
  Drive(u"300");
  // Two enters are needed: the first one commits 300 and opens the range box, and the second,
  // still in the script, closes it.
  Script({kEnter});
  Drive({kEnter});
  EXPECT_TRUE(Written(u"Invalid Input Range"));
  EXPECT_EQ(Setup(2, 1), Bytes{41});
  EXPECT_EQ(static_cast<NumericControl*>(list().focused())->text(), u"41") << "the old text is back";
  // Escape after typing restores the text.
  Drive(u"7");
  // With typed text pending, escape only drops the 7 and does not leave the page.
  Drive({kEsc});
  EXPECT_EQ(static_cast<NumericControl*>(list().focused())->text(), u"41");
  EXPECT_EQ(Setup(2, 1), Bytes{41});
}

TEST_F(TextApp, NumbersShowInTheirBases) {
  Open(kMainForm);
  // Low byte first: AB 0C is the number 0x0CAB, shown as "cab" without its leading zero.
  const uint8_t hex[] = {0xAB, 0x0C};
  SetSetup(4, hex);
  // Read as a signed byte, 0xFF is -1.
  const uint8_t minus_one[] = {0xFF};
  SetSetup(64, minus_one);
  // Only the top bit of the eight bytes is set, which is 2^63. Taken as signed it would print with
  // a minus.
  const uint8_t top[] = {0, 0, 0, 0, 0, 0, 0, 0x80};
  SetSetup(66, top);
  Show();
  auto* hex_control = static_cast<NumericControl*>(list().control(IndexOf(4)));
  EXPECT_EQ(hex_control->text(), u"cab");
  auto* signed_control = static_cast<NumericControl*>(list().control(IndexOf(14)));
  EXPECT_EQ(signed_control->text(), u"-1");
  auto* wide = static_cast<NumericControl*>(list().control(IndexOf(15)));
  EXPECT_EQ(wide->text(), u"9223372036854775808") << "an unsigned value of 2^63 prints unsigned";
  Focus(4);
  // The first digit replaces "cab", and the refused g leaves the f standing. Enter then stores
  // 0x000F over both bytes, so the old 0C does not survive.
  Drive(u"f");
  Drive(u"g");
  EXPECT_EQ(hex_control->text(), u"f") << "a hexadecimal number takes a-f and refuses g";
  Drive({kEnter});
  EXPECT_EQ(Setup(4, 2), (Bytes{0x0F, 0}));
}

// The wide number's driver stores a new value under setup and signals the question's refresh group: the next action
// that the application handles reads it again into the cache, and the page shows it.
TEST_F(TextApp, ASignalledRefreshGroupIsReadAgainBeforeTheNextAction) {
  // Has to equal the group that the wide number names in the board's form; with another GUID the
  // signal would reach nobody.
  constexpr efi::Guid kRefreshGroup = {0x5B9D0E61, 0x2C47, 0x4A83, {0xB1, 0xF6, 0x0E, 0x7C, 0x3A, 0x94, 0xD2, 0x15}};
  Open(kMainForm);
  Show();
  auto stored = firmware_.variables().Read(u"Setup", kSetupGuid);
  // The number fills bytes 66 to 73, so the variable must be longer than 73 bytes before its first
  // byte is changed.
  ASSERT_TRUE(stored && stored->size() > 73);
  (*stored)[66] = 42;
  firmware_.variables().Put(u"Setup", kSetupGuid, 7, *stored);
  EXPECT_NE(Setup(66, 1), Bytes{42}) << "nothing read before the signal";
  efi::Event event = nullptr;
  // Signalling one event of a group signals all its members, so this short-lived event wakes the
  // one that the engine holds for the question. It can be closed at once.
  ASSERT_EQ(GetBootServices()->create_event_ex(efi::kEvtNotifySignal, efi::kTplCallback, IgnoreSignal, nullptr,
                                               &kRefreshGroup, &event),
            Status::kSuccess);
  (void)GetBootServices()->signal_event(event);
  (void)GetBootServices()->close_event(event);
  // The key is only a carrier: any action that is handled makes the application take up the
  // pending refresh.
  Drive({kDown});
  EXPECT_EQ(Setup(66, 1), Bytes{42});
  auto* wide = static_cast<NumericControl*>(list().control(IndexOf(15)));
  EXPECT_EQ(wide->text(), u"42");
}

TEST_F(TextApp, AStringIsEditedInAPopupAndRefusedWhenTooShort) {
  Open(kMainForm);
  Focus(5);
  // The first enter opens the popup, which takes the characters and the enter that follow. All are
  // scripted before the loop runs, as the popup reads them itself.
  Script({kEnter});
  Script(u"Kova");
  Drive({kEnter});
  const Bytes stored = Setup(8, 10);
  // Four characters of two bytes each and the closing zero fill the ten bytes.
  EXPECT_EQ(stored, (Bytes{'K', 0, 'o', 0, 'v', 0, 'a', 0, 0, 0}));
  EXPECT_TRUE(RowShows(list().focused()->row(), u"Kova"));
  // Two characters are fewer than four: refused, and the old value stays.
  Script({kEnter});
  // Four backspaces clear "Kova", so that the entry is exactly "ab". The enter after it is
  // refused, and the one from Drive closes the message.
  Script({{0, u'\b'}, {0, u'\b'}, {0, u'\b'}, {0, u'\b'}});
  Script(u"ab");
  Script({kEnter});
  Drive({kEnter});
  EXPECT_TRUE(Written(u"Invalid Input Range"));
  EXPECT_EQ(Setup(8, 10), stored);
  // An empty value is below the minimum too, but clearing the name is allowed.
  Script({kEnter});
  Script({{0, u'\b'}, {0, u'\b'}, {0, u'\b'}, {0, u'\b'}});
  Drive({kEnter});
  EXPECT_EQ(Setup(8, 10), Bytes(10, 0));
}

TEST_F(TextApp, APasswordIsAskedTwiceAndCheckedAgainstTheStoredOne) {
  Open(kMainForm);
  Focus(6);
  Script({kEnter});
  // The carriage returns are enters. No password is stored yet, so the new one and its
  // confirmation are asked for and no current one.
  Script(u"abc\rabc\r");
  Run();
  const Bytes stored = Setup(30, 8);
  // Three characters of two bytes and a zero behind them: eight bytes in all.
  EXPECT_EQ(stored, (Bytes{'a', 0, 'b', 0, 'c', 0, 0, 0}));
  EXPECT_TRUE(Written(u"Create New Password"));
  EXPECT_TRUE(Written(u"Confirm New Password"));
  EXPECT_FALSE(Written(u"abc")) << "the entry is masked";
  const struct {
    const char16_t* typed;
    const char16_t* message;
  } refused[] = {
      {u"xyz\r\r", u"Invalid Password"},              // a wrong current password
      {u"abc\rdefg\rdefh\r\r", u"Invalid Password"},  // a wrong confirmation
      {u"abc\rde\r\r", u"Invalid Input Range"},       // too short a new one
  };
  // Counts how often a text has been written so far. The transcript keeps everything, and two of
  // the cases show the same message, so finding it once would prove nothing for the second.
  const auto shown = [&](std::u16string_view text) {
    const std::u16string& all = firmware_.console().transcript();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::u16string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  };
  for (const auto& c : refused) {
    const size_t before = shown(c.message);
    Script({kEnter});
    // The last enter of each entry closes the message box; without it the box would wait for a
    // key.
    Script(c.typed);
    Run();
    EXPECT_GT(shown(c.message), before) << static_cast<int>(&c - refused);
    EXPECT_EQ(Setup(30, 8), stored);
  }
  // Clearing needs the current password, an empty new one and yes.
  Script({kEnter});
  // The first enter ends the current password, the second gives an empty new one and the third
  // answers yes.
  Script(u"abc\r\r\r");
  Run();
  EXPECT_EQ(Setup(30, 8), Bytes(8, 0));
}

// A drive whose user password is SECRET and that has no master password; what it was told to set.
struct FakeDrive {
  struct Change {
    uint16_t offset;
    std::u16string text;
    friend bool operator==(const Change&, const Change&) = default;
  };
  static inline std::vector<Change> changes;
  static Status Control(const ControlRecord& control, std::optional<std::u16string_view> typed) {
    // Offset 18 is the user password. The master password at 82 falls in here, and being
    // unsupported marks it as not set.
    if (IfrVarOffset(control) != 18) return Status::kUnsupported;
    // Called without a text, this answers whether a password is set at all; with one, whether it
    // is the right one.
    return !typed || *typed == u"SECRET" ? Status::kSuccess : Status::kUnsupported;
  }
  static Status Changed(const ControlRecord& control, std::u16string_view text) {
    changes.push_back({IfrVarOffset(control), std::u16string(text)});
    return Status::kSuccess;
  }
};

TEST_F(TextApp, ADrivePasswordIsCheckedAndSetByTheDrive) {
  SetTextAppSeams({.disk_password_control = FakeDrive::Control, .disk_password_changed = FakeDrive::Changed});
  // The list is static and would otherwise keep the changes of an earlier run.
  FakeDrive::changes.clear();
  const auto shown = [&](std::u16string_view text) {
    const std::u16string& all = firmware_.console().transcript();
    size_t count = 0;
    for (size_t at = all.find(text); at != std::u16string::npos; at = all.find(text, at + 1)) ++count;
    return count;
  };
  // Reads the drive security variable now and again at the end. Equal results show that the
  // passwords went to the drive alone.
  const auto stored = [] { return ReadVariableCachedFirst(variable_index::kDiskSecurity); };
  const auto before = stored();
  Open(kExtraForm);
  // The user password is set on the drive, though the cache holds none: its current one is asked first.
  Focus(44);
  Script({kEnter});
  Script(u"WRONG\r\r");
  Run();
  EXPECT_EQ(shown(u"Enter Current Password"), 1u);
  EXPECT_EQ(shown(u"Invalid Password"), 1u);
  EXPECT_TRUE(FakeDrive::changes.empty()) << "a wrong current password changes nothing";
  Script({kEnter});
  // Current, new and confirmation in one go. The new one is typed in lower case, which lets the
  // check below see the change to upper case.
  Script(u"SECRET\rnew\rnew\r");
  Run();
  EXPECT_EQ(FakeDrive::changes, (std::vector<FakeDrive::Change>{{18, u"NEW"}})) << "upper-cased, as the drive takes it";
  // The master password is not set: no current one is asked.
  const size_t asked = shown(u"Enter Current Password");
  Focus(45);
  Script({kEnter});
  Script(u"ABC\rABC\r");
  Run();
  EXPECT_EQ(shown(u"Enter Current Password"), asked);
  EXPECT_EQ(FakeDrive::changes.back(), (FakeDrive::Change{82, u"ABC"}));
  EXPECT_EQ(stored(), before) << "no drive's password is written into the cache";
}

TEST_F(TextApp, DateAndTimeFieldsAreSteppedTypedAndWrapped) {
  Open(kMainForm);
  // The year comes low byte first: E8 07 is 0x07E8, that is 2024. Month and day follow with one
  // byte each.
  const uint8_t date[] = {0xE8, 0x07, 1, 31};  // 31 January 2024
  SetSetup(48, date);
  const uint8_t time[] = {23, 0, 30};
  SetSetup(52, time);
  Show();
  auto* clock = static_cast<DateTimeControl*>(Focus(8));
  EXPECT_TRUE(RowShows(clock->row(), u"[23:00:30]"));
  Drive({kPlus});
  EXPECT_EQ(Setup(52, 3), (Bytes{0, 0, 30})) << "hour 23 goes to 0";
  Drive({kTab, kMinus});
  EXPECT_EQ(Setup(52, 3), (Bytes{0, 59, 30})) << "minute 0 goes to 59";
  Drive({kTab});
  // The field holds two digits and keeps the last ones typed, so "123" leaves 23.
  Drive(u"123");
  EXPECT_EQ(clock->edit_buffer(), u"23");
  Drive({kTab});
  EXPECT_EQ(Setup(52, 3), (Bytes{0, 59, 23})) << "the typed digits are stored on tab";
  // The focus has moved on from the seconds, so the 4 is typed into another field, and escape
  // throws it away before it is stored.
  Drive(u"4");
  Drive({kEsc});
  EXPECT_EQ(Setup(52, 3), (Bytes{0, 59, 23})) << "escape drops them";

  auto* day = static_cast<DateTimeControl*>(Focus(7));
  EXPECT_TRUE(RowShows(day->row(), u"[Wed 01/31/2024]"));
  // Only the month goes up. The value lives in a variable, where nothing refuses 31 February,
  // unlike the clock question in the next test.
  Drive({kPlus});
  EXPECT_EQ(Setup(48, 4), (Bytes{0xE8, 0x07, 2, 31})) << "a date in a variable keeps day 31";
  // Two tabs go from the month over the day to the year. 2025 is 0x07E9, so the low byte turns
  // from E8 to E9.
  Drive({kTab, kTab});
  Drive(u"2025");
  Drive({kTab});
  EXPECT_EQ(Setup(48, 2), (Bytes{0xE9, 0x07}));
}

TEST_F(TextApp, MonthMinusOnTheLastOfMarchGivesTheLastOfFebruary) {
  const struct {
    // Question 13 works on the clock, and the fixture's clock refuses a day that the month lacks.
    // Stepping back from 31 March thus ends on the last day that February has, 29 in the leap year
    // and 28 in the other.
    uint16_t year;
    uint8_t day;
  } cases[] = {{2024, 29}, {2023, 28}};
  for (const auto& c : cases) {
    Clock = {.year = c.year, .month = 3, .day = 31};
    Open(kMainForm);
    Focus(13);
    Drive({kMinus});
    EXPECT_EQ(Clock.month, 2) << c.year;
    EXPECT_EQ(Clock.day, c.day) << c.year;
  }
  // Going forward takes the other way out: 31 January plus one month would be 31 February, and day
  // 1 is written in its place. The page is opened anew so that it starts from this clock.
  Clock = {.year = 2024, .month = 1, .day = 31};
  Open(kMainForm);
  Focus(13);
  Drive({kPlus});
  EXPECT_EQ(Clock.month, 2);
  EXPECT_EQ(Clock.day, 1) << "31 February is refused, the first is written";
}

TEST_F(TextApp, DayOfWeek) {
  const struct {
    uint16_t year;
    uint8_t month;
    uint8_t day;
    // Sunday is 0, so 1 March 2000, a Wednesday, is 3. The cases lie around the turn of the
    // century and the leap day, where a formula for weekdays goes wrong most easily.
    uint8_t weekday;
  } cases[] = {{2000, 3, 1, 3}, {2000, 1, 1, 6}, {2024, 2, 29, 4}, {1999, 12, 31, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(GetDayOfWeek({.year = c.year, .month = c.month, .day = c.day}), c.weekday)
        << c.year << "-" << static_cast<int>(c.month);
  }
}

TEST_F(TextApp, TheOrderedListMovesItsEntriesInAPopupAndCommitsOnClose) {
  // The bytes are option values in display order, so 3, 2, 1 puts "Third" on top.
  const uint8_t reversed[] = {3, 2, 1};
  SetSetup(56, reversed);
  Open(kMainForm);
  auto* order = static_cast<OrderedListControl*>(Focus(9));
  const int row = order->row();
  EXPECT_TRUE(RowShows(row, u"[Third]")) << "drawn in the stored order";
  EXPECT_TRUE(RowShows(row + 1, u"[Second]"));
  EXPECT_TRUE(RowShows(row + 2, u"[First]"));
  EXPECT_EQ(order->MoveEntry(true), Status::kNotFound) << "the first entry cannot move up";
  Drive({kEnter});
  ASSERT_NE(order->popup(), nullptr);
  // Minus moves the current entry, here the first, down by one: 3, 2, 1 becomes 2, 3, 1. Nothing
  // but escape follows, so the bytes must be written on closing.
  Drive({kMinus});
  Drive({kEsc});
  EXPECT_EQ(order->popup(), nullptr);
  EXPECT_EQ(Setup(56, 3), (Bytes{2, 3, 1})) << "escape still commits the moves";
}

TEST_F(TextApp, TheResetButtonLoadsItsPagesDefaults) {
  Open(kMainForm);
  const uint8_t five[] = {5};
  SetSetup(2, five);
  Focus(0);
  // The button is found by its control type. If the form had none, index 0 would be used and the
  // expectations below would fail.
  const size_t button = [&] {
    for (size_t i = 0; i < list().control_count(); ++i)
      if (list().control(i)->header().control_type == control_type::kResetButton) return i;
    return size_t{0};
  }();
  // Each value differs from its default, 5 from 7, 2 from 1 and 9 from 5, so every check below
  // needs a write by the button.
  const uint8_t nine[] = {9}, automatic[] = {2};
  SetSetup(74, nine);
  SetSetup(0, automatic);
  ASSERT_EQ(list().FocusControl(button), Status::kSuccess);
  Drive({kEnter});
  EXPECT_EQ(Setup(2, 1), Bytes{7}) << "the number's standard default";
  EXPECT_EQ(Setup(0, 1), Bytes{1}) << "the choice's default option";
  EXPECT_EQ(Setup(74, 1), Bytes{5}) << "a computed default is computed";
}

TEST_F(TextApp, TheResetButtonComputesDefaultsGivenByAnExpression) {
  const uint8_t five[] = {5};
  SetSetup(77, five);
  // The four bytes are 0x00010000 and the default option is 0x00020000. The two differ only in the
  // third byte, so loading just the low two bytes would change nothing and be noticed.
  const uint8_t first[] = {0x00, 0x00, 0x01, 0x00};
  SetSetup(160, first);
  // The default of question 43, at byte 77, is computed from the choice at byte 76. With 1 there,
  // the 5 at byte 77 has to become 1.
  const uint8_t long_option[] = {1};
  SetSetup(76, long_option);
  Open(kExtraForm);
  Focus(43);
  ASSERT_EQ(Setup(77, 1), Bytes{5});
  // The button is the last control of the page; the assertion on its type below stops the test if
  // the form is rearranged.
  const size_t button = list().control_count() - 1;
  ASSERT_EQ(list().control(button)->header().control_type, 0x1C);
  ASSERT_EQ(list().FocusControl(button), Status::kSuccess);
  Drive({kEnter});
  EXPECT_EQ(Setup(77, 1), Bytes{1}) << "the number's default: the choice's value as it stands";
  EXPECT_EQ(Setup(160, 4), (Bytes{0x00, 0x00, 0x02, 0x00})) << "and the choice's default option";
}

TEST_F(TextApp, AnInconsistentIfShowsItsMessageAndHoldsThePage) {
  Open(kMainForm);
  Focus(10);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  Focus(20);
  // 5 is accepted as a number and stored, since the check that forbids it runs only when the page
  // is left.
  Drive(u"5");
  Drive({kEnter});
  ASSERT_EQ(Setup(80, 1), Bytes{5});
  // Escape brings up the message and the enter behind it closes the box. After the 4 typed below,
  // the same escape goes through.
  Script({kEsc, kEnter});
  Run();
  EXPECT_TRUE(Written(u"Five is not allowed"));
  EXPECT_EQ(app().current_page_index(), PageOfForm(kSubForm)) << "escape stays on the page";
  Drive(u"4");
  Drive({kEnter});
  Drive({kEsc});
  EXPECT_EQ(app().current_page_index(), PageOfForm(kMainForm));
}

TEST_F(TextApp, ADriversQuestionsCallTheirDriver) {
  Open(0x100, true);
  EXPECT_TRUE(ScreenShows(u"Level"));
  Focus(0x40);
  Drive(u"12");
  Drive({kEnter});
  // Looks through the recorded callbacks for the question's id. How many calls there were and with
  // which action is left open.
  const auto called = [&](uint16_t question) {
    return std::any_of(Calls.begin(), Calls.end(), [&](const Call& call) { return call.question == question; });
  };
  EXPECT_TRUE(called(0x40)) << "the interactive number told its driver";
  Bytes level(2, 0);
  // The driver's question lies in a variable of its own, so the index comes from its record; Setup
  // would read the board's variable.
  ASSERT_EQ(CacheGetBytes(list().focused()->header().variable_index, 0, MutableByteView(level.data(), 2)),
            Status::kSuccess);
  EXPECT_EQ(level, (Bytes{12, 0}));
  Focus(0x41);
  Drive({kEnter});
  EXPECT_TRUE(called(0x41)) << "the action ran its callback";
}

TEST_F(TextApp, ALockKeyThatNothingTakesIsHandledByTheApplication) {
  Open(kMainForm);
  ActionReader action;
  // The two records carry the same character and differ only in the key code, so it is the code
  // that makes the application take the first key.
  KeyRecord lock{};
  lock.key_code = 31;
  lock.character = u'#';
  action.SetKey(lock);
  EXPECT_EQ(app().Dispatch(action), Status::kSuccess);
  KeyRecord other{};
  other.character = u'#';
  action.SetKey(other);
  EXPECT_EQ(app().Dispatch(action), Status::kUnsupported);
}

TEST_F(TextApp, OnceTheGraphicalSetupTookOverDatesAndNumbersNoLongerDraw) {
  Open(kMainForm);
  // The switch is global to the engine and stays on until TearDown calls RemoveDateTimeHandlers.
  EXPECT_TRUE(InstallDateTimeHandlers());
  EXPECT_EQ(list().control(IndexOf(7))->Draw(), Status::kUnsupported);
  EXPECT_EQ(list().control(IndexOf(3))->Draw(), Status::kUnsupported);
  EXPECT_NE(list().control(IndexOf(8))->Draw(), Status::kUnsupported) << "times still draw";
}

TEST_F(TextApp, AHelpTextLongerThanItsFrameScrollsWithKAndM) {
  Open(kExtraForm);
  Focus(40);
  // Cuts off the question list, so that only the text of the help frame is searched.
  const auto help_row = [&](int row) { return firmware_.console().Row(row).substr(67); };
  EXPECT_NE(help_row(3).find(u"Line 1"), std::u16string::npos);
  EXPECT_EQ(help_row(13).find(u"Line 12"), std::u16string::npos);
  for (int i = 0; i < 12; ++i) Drive({{0, u'm'}});
  EXPECT_NE(help_row(3).find(u"Line 10"), std::u16string::npos) << "scrolled until the last line is at the bottom";
  EXPECT_NE(help_row(13).find(u"Line 20"), std::u16string::npos);
  Drive({{0, u'k'}});
  EXPECT_NE(help_row(3).find(u"Line 9"), std::u16string::npos) << "and back by one";
  EXPECT_NE(help_row(13).find(u"Line 19"), std::u16string::npos);
  EXPECT_EQ(list().focused()->header().question_id, 40) << "the keys leave the question alone";
}

TEST_F(TextApp, AFourByteSelectionIsRepairedOverItsWholeWidth) {
  // The value is 0x00030000 and matches no option. Only its third byte is wrong, so a repair of
  // the low bytes alone would leave the 3 in place.
  const uint8_t unknown[] = {0, 0, 3, 0};
  SetSetup(160, unknown);
  Open(kExtraForm);
  EXPECT_EQ(Setup(160, 4), (Bytes{0, 0, 2, 0})) << "the default option, all four bytes";
  EXPECT_TRUE(RowShows(list().control(IndexOf(40))->row(), u"[Second]"));
}

// The popup lists the question's options in their present order: page keys move through it as in any question's
// list, and it has five columns beyond its widest entry.
TEST_F(TextApp, AnOrderedListsPopupPagesThroughItsEntries) {
  const uint8_t reversed[] = {3, 2, 1};
  SetSetup(56, reversed);
  Open(kMainForm);
  auto* order = static_cast<OrderedListControl*>(Focus(9));
  Drive({kEnter});
  ListPopup* popup = order->popup();
  ASSERT_NE(popup, nullptr);
  EXPECT_FALSE(popup->item_mode());
  EXPECT_GE(popup->width(), DisplayWidth(u"Second") + 5);
  // The first entry stands one row below the popup's top edge.
  const int first_row = popup->top() + 1;
  EXPECT_NE(firmware_.console().Row(first_row).find(u"Third"), std::u16string::npos) << "in the stored order";
  // Three entries fit on one page, so page down goes straight to the last, index 2, and page up
  // back to 0.
  Drive({kPageDown});
  EXPECT_EQ(popup->current(), 2u);
  Drive({kPageUp});
  EXPECT_EQ(popup->current(), 0u);
  // Plus moves the last entry up by one: 3, 2, 1 becomes 3, 1, 2.
  Drive({kPageDown, kPlus, kEsc});
  EXPECT_EQ(order->popup(), nullptr);
  EXPECT_EQ(Setup(56, 3), (Bytes{3, 1, 2})) << "the last entry moved up one place";
}

TEST_F(TextApp, AnOrderedListWritesNoMoreThanItsEntries) {
  // This question has two entries. The third byte is a marker that lies behind them and shows any
  // write that goes too far.
  const uint8_t order[] = {1, 2, 0xAA};
  SetSetup(170, order);
  Open(kExtraForm);
  Focus(41);
  Drive({kEnter, kMinus, kEsc});
  EXPECT_EQ(Setup(170, 3), (Bytes{2, 1, 0xAA})) << "two entries; the byte after them stays";
}

TEST_F(TextApp, AnOrderedListsEntryIsDraggedInItsPopup) {
  const uint8_t order[] = {1, 2, 3};
  SetSetup(56, order);
  Open(kMainForm);
  auto* list_control = static_cast<OrderedListControl*>(Focus(9));
  Drive({kEnter});
  ListPopup* popup = list_control->popup();
  ASSERT_NE(popup, nullptr);
  const uint32_t column = static_cast<uint32_t>(popup->left() + 1);
  const uint32_t first_row = static_cast<uint32_t>(popup->top() + 1);
  ActionReader click;
  // Hands the click to the control itself and returns its status, which Click would swallow. Kind
  // 6 is a drag step, and kind 0 maps to no action.
  const auto drag = [&](uint32_t row, uint32_t kind) {
    click.SetClick({row, column, kind});
    return list_control->OnAction(click);
  };
  EXPECT_EQ(drag(first_row, 6), Status::kSuccess) << "a press on the current entry starts the drag";
  EXPECT_EQ(drag(first_row + 1, 6), Status::kSuccess) << "a step below moves it down";
  EXPECT_EQ(list_control->current_index(), 1u);
  EXPECT_EQ(drag(first_row + 1, 0), Status::kSuccess) << "another click ends the drag";
  EXPECT_EQ(drag(first_row + 2, 6), Status::kSuccess);
  EXPECT_EQ(list_control->current_index(), 1u) << "without a drag a step moves nothing";
  Drive({kEsc});
  // The one step that counted took entry 1 from the first place to the second. The step after the
  // drag had ended left the order alone.
  EXPECT_EQ(Setup(56, 3), (Bytes{2, 1, 3}));
}

TEST_F(TextApp, TheKeyLegendsLinesRunTheirCommandsWhenClicked) {
  // The legend's region starts at row 16 on the 100-column screen; its lines 4 to 8 carry the commands.
  constexpr uint32_t kColumn = 70;
  constexpr uint32_t kHelp = 20, kDiscard = 21, kDefaults = 22, kSave = 23, kLeave = 24;
  constexpr uint32_t kEnterClick = 4, kPress = 2, kDragStep = 6;
  Open(kMainForm);
  const uint8_t five[] = {5};
  SetSetup(2, five);
  Click(kColumn, kDefaults, kDragStep);
  EXPECT_EQ(Setup(2, 1), Bytes{5}) << "a click that is neither a press nor enter runs nothing";
  Click(kColumn, kDefaults, kEnterClick);
  EXPECT_EQ(Setup(2, 1), Bytes{7}) << "the optimized defaults";
  Click(kColumn, kDiscard, kPress);
  EXPECT_EQ(Setup(2, 1), Bytes{0}) << "the stored value is back";
  // The help box opens inside the click and waits for a key, so the enter that closes it must be
  // in the script beforehand.
  Script({kEnter});
  Click(kColumn, kHelp, kEnterClick);
  EXPECT_TRUE(Written(u"General Help"));
  Open(kModalForm);
  Click(kColumn, kDefaults, kEnterClick);
  // Byte 2 was 0 after the discard, and the defaults would have made it 7.
  EXPECT_EQ(Setup(2, 1), Bytes{0}) << "a modal form takes no clicks";

  Open(kMainForm);
  Focus(10);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  Click(kColumn, kLeave, kEnterClick);
  EXPECT_EQ(app().current_page_index(), PageOfForm(kMainForm)) << "the last line leaves the page";

  const uint8_t forty_two[] = {42};
  SetSetup(2, forty_two);
  // The fixture answers the confirmation with yes. The check below reads the firmware's variable,
  // not the cache, to see that the 42 was really saved.
  Click(kColumn, kSave, kEnterClick);
  EXPECT_EQ(app().exit_result, ExitResult::kSaved);
  EXPECT_TRUE(SavedInSession);
  const auto stored = firmware_.variables().Read(u"Setup", kSetupGuid);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)[2], 42);

  // On a top-level page the last line asks whether to quit without saving, and the answer is the exit result.
  Click(kColumn, kLeave, kEnterClick);
  EXPECT_EQ(app().exit_result, ExitResult::kDiscarded);
  // Takes the seams that the fixture connected and swaps the answer alone, so that offsets and
  // widths still work.
  StoreSeams refusing = GetStoreSeams();
  refusing.confirm = [](Confirmation) { return false; };
  SetStoreSeams(refusing);
  Click(kColumn, kLeave, kEnterClick);
  EXPECT_EQ(app().exit_result, ExitResult::kNone);
  Click(kColumn, kSave, kEnterClick);
  EXPECT_EQ(app().exit_result, ExitResult::kNone) << "a declined save is no exit";
}

// What the board's load-defaults hook was handed.
struct LoadDefaultsCall {
  const CacheEntries* copy;
  std::optional<Confirmation> confirmation;
};
std::vector<LoadDefaultsCall> LoadDefaultsCalls;
void RecordLoadDefaults(const CacheEntries& copy, std::optional<Confirmation> confirmation) {
  LoadDefaultsCalls.push_back({&copy, confirmation});
}
constexpr HookHandler kRecordLoadDefaults[] = {RecordLoadDefaults};
constexpr HookRow kLoadDefaultsRows[] = {{HookId::kLoadDefaults, kRecordLoadDefaults}};

// The legend's defaults line and the exit page's two entries leave the load to the board's hook, with the copy and
// the question to ask; what the board's handler does not load stays as it was.
TEST_F(TextApp, LoadingDefaultsGoesThroughTheBoardsHook) {
  constexpr uint32_t kColumn = 70, kDefaults = 22, kEnterClick = 4;
  LoadDefaultsCalls.clear();
  SetHookTable(kLoadDefaultsRows);
  Open(kMainForm);
  const uint8_t five[] = {5};
  SetSetup(2, five);
  Click(kColumn, kDefaults, kEnterClick);
  // A frame filled from an empty page record gets the exit page's entries, and its first two
  // controls are the two kinds of defaults.
  SetupFrame exits(app(), 0);
  ASSERT_EQ(exits.Init(TextFrameTable()[2]), Status::kSuccess);
  ASSERT_EQ(exits.InitFrameControls(PageRecord{}), Status::kSuccess);
  app().OnExitEntry(*exits.control(0));  // "Load Fail-Safe Defaults"
  app().OnExitEntry(*exits.control(1));  // "Load Optimized Defaults"
  // Emptied before the assertions, because a failing one returns from the test at once and would
  // leave the hook installed.
  SetHookTable({});
  const VariableCache& cache = GetVariableCache();
  ASSERT_EQ(LoadDefaultsCalls.size(), 3u);
  EXPECT_EQ(LoadDefaultsCalls[0].copy, &cache.standard);
  EXPECT_EQ(LoadDefaultsCalls[0].confirmation, Confirmation::kOptimizedDefaults);
  EXPECT_EQ(LoadDefaultsCalls[1].copy, &cache.manufacturing);
  EXPECT_EQ(LoadDefaultsCalls[1].confirmation, Confirmation::kFailSafeDefaults);
  EXPECT_EQ(LoadDefaultsCalls[2].copy, &cache.standard);
  EXPECT_EQ(Setup(2, 1), Bytes{5}) << "the board's handler loaded nothing";
}

TEST_F(TextApp, AnEscapeClickInTheQuestionsLeavesASubPageOrSetup) {
  constexpr uint32_t kEscapeClick = 1;
  Open(kMainForm);
  Focus(10);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  // Column 10 of row 5 lies within the question list. There an escape click acts like the escape
  // key and goes one page back.
  Click(10, 5, kEscapeClick);
  EXPECT_EQ(app().current_page_index(), PageOfForm(kMainForm)) << "a sub-page goes back";
  EXPECT_EQ(app().exit_result, ExitResult::kNone);
  const uint8_t five[] = {5};
  SetSetup(2, five);
  // The same click on a top-level page has nowhere to go back to, so it quits. The fixture says
  // yes to the question, and the 5 gives way to the stored 0.
  Click(10, 5, kEscapeClick);
  EXPECT_EQ(app().exit_result, ExitResult::kDiscarded) << "a top-level page leaves setup without saving";
  EXPECT_EQ(Setup(2, 1), Bytes{0});
}

TEST_F(TextApp, TheExitPageListsItsSixEntriesAsLabels) {
  SetupFrame exits(app(), 0);
  ASSERT_EQ(exits.Init(TextFrameTable()[2]), Status::kSuccess);
  ASSERT_EQ(exits.kind(), frame_kind::kQuestions);
  ASSERT_EQ(exits.InitFrameControls(PageRecord{}), Status::kSuccess);
  // The order on the screen is not that of the ids: 48 stands before 43. Code that picks an entry
  // by its position depends on this.
  const uint16_t prompts[] = {34, 37, 40, 48, 43, 50};
  ASSERT_EQ(exits.control_count(), std::size(prompts));
  for (size_t i = 0; i < std::size(prompts); ++i) {
    EXPECT_EQ(exits.control(i)->header().control_type, 0x02) << i;
    EXPECT_EQ(exits.control(i)->header().prompt_string_id, prompts[i]) << i;
  }
  EXPECT_EQ(exits.focused_index(), 0u) << "the first entry takes the focus";
  EXPECT_NE(exits.control(3)->header().help_string_id, 0) << "each entry brings its help";

  TextFrameLayout none = TextFrameTable()[0];
  // Two frame kinds that list no questions: 7 is accepted and stays empty, while 6 is refused as
  // an invalid parameter.
  none.kind = 7;
  SetupFrame empty(app(), 1);
  ASSERT_EQ(empty.Init(none), Status::kSuccess);
  EXPECT_EQ(empty.InitFrameControls(PageRecord{}), Status::kSuccess);
  EXPECT_EQ(empty.control_count(), 0u);
  none.kind = 6;
  SetupFrame unknown(app(), 1);
  ASSERT_EQ(unknown.Init(none), Status::kSuccess);
  EXPECT_EQ(unknown.InitFrameControls(PageRecord{}), Status::kInvalidParameter);
}

TEST_F(TextApp, TheMenuBarsTabsTakeTheBarsColours) {
  Open(kMainForm);
  const int main_column = static_cast<int>(firmware_.console().Row(1).find(u" Main "));
  const int many_column = static_cast<int>(firmware_.console().Row(1).find(u" Many "));
  EXPECT_EQ(GetTextScreen().AttributeAt(many_column + 1, 1), 0x17) << "the bar's grey on black";
  // The two attributes are each other with the halves exchanged, 0x17 and 0x71, so text and
  // background colour trade places on the current tab.
  EXPECT_EQ(GetTextScreen().AttributeAt(main_column + 1, 1), 0x71) << "the current tab inverted";
  EXPECT_EQ(QueryTextColors()[13], kDefaultColorScheme[13]) << "the scheme is whole again";
}

TEST_F(TextApp, AfterTheGraphicalTakeOverAClickOnTheRowIsEnterAndNumbersTakeNoKeys) {
  Open(kMainForm);
  auto* clock = static_cast<DateTimeControl*>(Focus(8));
  constexpr uint32_t kEnterClick = 4;
  // One column left of the control, yet on its row: the same click has to be refused before the
  // take-over and accepted after it.
  const uint32_t left_of_it = clock->column() - 1;
  ActionReader action;
  action.SetClick({clock->row(), left_of_it, kEnterClick});
  EXPECT_EQ(clock->OnAction(action), Status::kUnsupported) << "outside its cells a click is no enter";
  EXPECT_EQ(clock->selected_field(), 0);
  EXPECT_TRUE(InstallDateTimeHandlers());
  action.SetClick({clock->row(), left_of_it, kEnterClick});
  EXPECT_EQ(clock->OnAction(action), Status::kSuccess) << "on its row it is, whatever the column";
  // Enter steps to the next field, from 0 to 1, and the tab further down from 1 to 2. The refused
  // click between them moved nothing.
  EXPECT_EQ(clock->selected_field(), 1);
  action.SetClick({clock->row() + 1u, clock->column(), kEnterClick});
  EXPECT_EQ(clock->OnAction(action), Status::kUnsupported) << "another row is not";
  KeyRecord tab{};
  tab.character = u'\t';
  action.SetKey(tab);
  EXPECT_EQ(clock->OnAction(action), Status::kSuccess) << "keys still step the fields";
  EXPECT_EQ(clock->selected_field(), 2);

  const size_t number = IndexOf(3);
  // The number can still take the focus after the take-over; what it no longer does is act on a
  // key.
  ASSERT_EQ(list().FocusControl(number), Status::kSuccess);
  const Bytes before = Setup(2, 1);
  KeyRecord plus{};
  plus.character = u'+';
  action.SetKey(plus);
  EXPECT_EQ(list().control(number)->OnAction(action), Status::kUnsupported) << "a number takes no keys";
  EXPECT_EQ(Setup(2, 1), before);
}

TEST_F(TextApp, StatementsWithARefreshIntervalAskForARedrawOncePerInterval) {
  const auto record_of = [&](uint16_t form, uint16_t control_type, uint8_t interval) {
    Open(form);
    for (size_t i = 0; i < list().control_count(); ++i) {
      ControlRecord record = list().control(i)->header();
      if (record.control_type != control_type) continue;
      // The refresh interval sits in bits 8 to 15 of the flags, so 10 adds 0xA00. The record is a
      // copy, and the page's own control keeps its flags.
      record.flags |= uint32_t{interval} << 8;
      return record;
    }
    ADD_FAILURE() << "no control of type " << control_type;
    return ControlRecord{};
  };
  const struct {
    uint16_t form;
    uint16_t control_type;
    uint8_t interval;
    std::unique_ptr<EngineControl> control;
  } cases[] = {
      {kDeepForm, 0x03, 10, std::make_unique<TextControl>()},
      {kMainForm, 0x01, 3, std::make_unique<SubmenuControl>()},
  };
  ActionReader& reader = *app().reader();
  for (const auto& c : cases) {
    ASSERT_EQ(c.control->Init(record_of(c.form, c.control_type, c.interval)), Status::kSuccess);
    std::vector<int> redraws;
    // Runs through two intervals. For 10 there are 20 ticks with redraws at 10 and 20, for 3 there
    // are six with redraws at 3 and 6, so the counter has to start over after each redraw.
    for (int tick = 1; tick <= 2 * c.interval; ++tick) {
      reader.Clear();
      // Time moves on by one tick and no key is waiting, so the read has to return a tick.
      // Clearing the reader first removes the previous one.
      firmware_.AdvanceTime(kTickMilliseconds);
      ASSERT_EQ(reader.Read(), Status::kSuccess);
      ASSERT_EQ(reader.kind(), ActionKind::kTick);
      if (IsOk(c.control->OnAction(reader))) redraws.push_back(tick);
    }
    EXPECT_EQ(redraws, (std::vector<int>{c.interval, 2 * c.interval})) << c.control_type;
  }
  EXPECT_EQ(cases[0].control->SetFocus(true), Status::kUnsupported) << "a text never takes the focus";
}

TEST_F(TextApp, AReferenceWithATargetQuestionFocusesItOnTheTargetPage) {
  Open(kDeepForm);
  // Question 23 names the sub-form and question 21 in it. Opened in any other way the page would
  // not have to start on that question.
  Focus(23);
  Drive({kEnter});
  ASSERT_EQ(app().current_page_index(), PageOfForm(kSubForm));
  ASSERT_NE(list().focused(), nullptr);
  EXPECT_EQ(list().focused()->header().question_id, 21);
}

TEST_F(TextApp, EveryKindOfQuestionTellsItsDriverWhenItChanges) {
  const struct {
    uint16_t question;
    std::u16string keys;
  } cases[] = {
      {0x42, u"+"},               // a choice steps
      {0x43, u"+"},               // a check box flips
      {0x44, u"\rab\r"},          // a string is edited in its popup
      {0x45, u"5\t"},             // a date's typed month is stored
      {0x46, u"7\t"},             // a time's typed hour is stored
      {0x47, u"\r-"},             // an ordered list's entry moves in its popup, which escape closes
      {0x48, u"\rabcd\rabcd\r"},  // a password is entered twice
  };
  for (const auto& c : cases) {
    Open(0x100, true);
    // Cleared after the page is open, so that callbacks made while opening it do not count for the
    // question under test.
    Calls.clear();
    Focus(c.question);
    Script(c.keys);
    // Escape is a scan code without a character, so it cannot be written into the string of keys.
    if (c.question == 0x47) Script({kEsc});
    Run();
    EXPECT_TRUE(std::any_of(Calls.begin(), Calls.end(), [&](const Call& call) { return call.question == c.question; }))
        << "question " << std::hex << c.question;
  }
}

TEST_F(TextApp, AReferenceWhoseDriverRefusesStaysOnItsPage) {
  Open(0x100, true);
  Focus(0x49);
  // The driver's callback now returns an error for whatever it is told, and following a reference
  // requires its consent.
  CallbackAnswer = Status::kDeviceError;
  Drive({kEnter});
  EXPECT_EQ(app().current_page_index(), PageOfForm(0x100, true)) << "the driver said no";
  CallbackAnswer = Status::kSuccess;
  Drive({kEnter});
  EXPECT_EQ(app().current_page_index(), PageOfForm(0x101, true));
}

// Stands outside the test because the seam takes a function without captures, which cannot reach
// the test's local variables.
std::vector<uint16_t> SpecialControls;

TEST_F(TextApp, AReferenceRunsItsSpecialControlOnlyWhenItsDriverAgreed) {
  const TextAppSeams saved = GetTextAppSeams();
  TextAppSeams seams = saved;
  seams.special_control = [](const ControlRecord& control) {
    SpecialControls.push_back(control.question_id);
    return true;
  };
  SetTextAppSeams(seams);
  SpecialControls.clear();
  Open(0x100, true);
  Focus(0x49);
  CallbackAnswer = Status::kDeviceError;
  Drive({kEnter});
  EXPECT_TRUE(SpecialControls.empty());
  CallbackAnswer = Status::kSuccess;
  // The page is opened afresh so that the second attempt starts from the same state as the first,
  // with the driver's answer as the one difference.
  Open(0x100, true);
  Focus(0x49);
  Drive({kEnter});
  EXPECT_EQ(SpecialControls, (std::vector<uint16_t>{0x49}));
  SetTextAppSeams(saved);
}

TEST_F(TextApp, AMenuBarTooNarrowForItsTabsShowsThemInGroupsWithArrows) {
  // Twelve cells take " Main " alone: each tab is a group of its own.
  const struct {
    uint16_t form;
    std::u16string_view tab;
    bool earlier;
    bool later;
  } cases[] = {
      {kMainForm, u"Main", false, true},
      {kManyForm, u"Many", true, true},
      {kModalForm, u"Modal", true, false},
  };
  for (const auto& c : cases) {
    Open(c.form);
    // Copies the record of the menu that the page shows, which lets a second, narrower menu be
    // built from the same tabs.
    ControlRecord record = page().frame(frame_kind::kMenu)->control(0)->header();
    MenuControl menu;
    ASSERT_EQ(menu.Init(record), Status::kSuccess);
    ASSERT_EQ(menu.SetSize(14, 1), Status::kSuccess);
    ASSERT_EQ(menu.SetPosition(0, 1), Status::kSuccess);
    // Blanks the row, so that arrows and names drawn by the page's own bar cannot pass for those
    // of the narrow one.
    GetTextScreen().PutString(0, 1, std::u16string(100, u' '), 0x07);
    ASSERT_EQ(menu.Draw(), Status::kSuccess);
    TextScreen& screen = GetTextScreen();
    EXPECT_EQ(screen.CharacterAt(0, 1) == u'\u25C4', c.earlier) << c.form;
    // The right arrow stands in the last column of the screen, not at the end of the 14 cells of
    // the bar.
    EXPECT_EQ(screen.CharacterAt(99, 1) == u'\u25BA', c.later) << c.form;
    // The group's one tab, after the left arrow and its blank when there is one.
    const int first_tab = c.earlier ? 3 : 1;
    std::u16string shown;
    for (size_t i = 0; i < c.tab.size(); ++i) shown.push_back(screen.CharacterAt(first_tab + static_cast<int>(i), 1));
    EXPECT_EQ(shown, c.tab) << c.form;
  }
}

// A tab wider than the bar's area less its arrow's two cells is cut with dots, so that it stays inside the bar.
TEST_F(TextApp, AMenuTabWiderThanItsBarIsCutWithDots) {
  Open(kManyForm);
  ControlRecord record = page().frame(frame_kind::kMenu)->control(0)->header();
  MenuControl menu;
  ASSERT_EQ(menu.Init(record), Status::kSuccess);
  // Seven cells of area: " Many " (six) is wider than five.
  ASSERT_EQ(menu.SetSize(9, 1), Status::kSuccess);
  ASSERT_EQ(menu.SetPosition(0, 1), Status::kSuccess);
  TextScreen& screen = GetTextScreen();
  screen.PutString(0, 1, std::u16string(100, u' '), 0x07);
  ASSERT_EQ(menu.Draw(), Status::kSuccess);
  std::u16string shown;
  for (int column = 0; column < 9; ++column) shown.push_back(screen.CharacterAt(column, 1));
  // The arrow and its blank come first, then five cells with the cut tab: its leading blank, the M
  // and three dots. The last two cells of the nine stay empty.
  EXPECT_EQ(shown, u"\u25C4  M...  ") << "after the left arrow, inside the bar's seven cells";

  // The menu's own width setter narrows the tab area of a wider control in the same way.
  MenuControl wide;
  ASSERT_EQ(wide.Init(record), Status::kSuccess);
  ASSERT_EQ(wide.SetSize(40, 1), Status::kSuccess);
  // The control is 40 cells wide, but the menu width set here counts for the tabs, and 9 gives the
  // same picture as a bar of 9 cells.
  wide.SetMenuWidth(9);
  ASSERT_EQ(wide.SetPosition(0, 1), Status::kSuccess);
  screen.PutString(0, 1, std::u16string(100, u' '), 0x07);
  ASSERT_EQ(wide.Draw(), Status::kSuccess);
  shown.clear();
  for (int column = 0; column < 9; ++column) shown.push_back(screen.CharacterAt(column, 1));
  EXPECT_EQ(shown, u"\u25C4  M...  ");
}

}  // namespace
}  // namespace kova::test
