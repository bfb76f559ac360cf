// The POST front end's boxes, menu and input form on the test firmware's console.
#include "post/dialogs/post_dialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/text/action_reader.h"
#include "engine/text/message_box.h"
#include "engine/text/text_screen.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

using namespace kova::post;

class PostDialogs : public TextTest {
 protected:
  void Press(uint16_t scan, char16_t c = 0) { Script({{scan, c}}); }
  void Enter() { Press(0, u'\r'); }
  void Escape() { Press(efi::scan::kEsc); }
};

TEST_F(PostDialogs, AMessageBoxWorksASecondTimeAndAnUnchangedFlushWritesNothing) {
  engine::TextScreen& screen = engine::GetTextScreen();
  screen.PutString(0, 15, std::u16string(99, u'u'), 0x07);
  screen.MarkAllDirty();
  screen.Flush();
  for (int run = 0; run < 2; ++run) {
    const size_t written_before = firmware_.console().transcript().size();
    Press(efi::scan::kRight);
    Enter();
    uint8_t pressed = 0x55;
    ASSERT_EQ(RunPostMessageBox(u"Question", u"Go on?", kBoxYesNo, &pressed), Status::kSuccess);
    EXPECT_EQ(pressed, 1) << "run " << run;
    const std::u16string& transcript = firmware_.console().transcript();
    EXPECT_NE(transcript.find(u"Go on?", written_before), std::u16string::npos) << "run " << run;
    EXPECT_NE(transcript.find(u"Question", written_before), std::u16string::npos) << "run " << run;
    EXPECT_FALSE(ScreenShows(u"Go on?"));
    EXPECT_TRUE(RowShows(15, std::u16string(99, u'u'))) << "the text under the box is back";
  }
  // The box drawn again as it stands changes no cell: nothing goes to the console.
  engine::MessageBox box;
  ASSERT_EQ(box.Init({200, 201}), Status::kSuccess);
  ASSERT_EQ(box.Draw(), Status::kSuccess);
  const size_t written = firmware_.console().transcript().size();
  ASSERT_EQ(box.Draw(), Status::kSuccess);
  engine::GetTextScreen().Flush();
  EXPECT_EQ(firmware_.console().transcript().size(), written);
}

PostMenuItem Item(uint16_t id, PostMenuItemState state = PostMenuItemState::kNormal, char16_t hot = 0) {
  PostMenuItem item{};
  item.string_id = id;
  item.character = hot;
  item.state = state;
  return item;
}

TEST_F(PostDialogs, TheChoiceMenuStartsOnANormalItemAndHandsBackTheCallersIndex) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    uint16_t initial;
    std::vector<std::pair<uint16_t, char16_t>> keys;
    uint16_t chosen;
    Status status;
  } cases[] = {
      {1, {{0, u'\r'}}, 1, Status::kSuccess},
      {0, {{0, u'\r'}}, 1, Status::kSuccess},                         // 0 is disabled
      {9, {{0, u'\r'}}, 1, Status::kSuccess},                         // past the count
      {1, {{efi::scan::kDown, 0}, {0, u'\r'}}, 3, Status::kSuccess},  // the unlisted item 2 is passed
      {1, {{0, u'z'}}, 2, Status::kSuccess},                          // ...but its hot key chooses it
      {1, {{efi::scan::kEsc, 0}}, 1, Status::kAborted},
  };
  for (const auto& c : cases) {
    std::vector<PostMenuItem> items = {Item(300, PostMenuItemState::kDisabled), Item(301), Item(1, {}, u'z'),
                                       Item(303)};
    for (const auto& [scan, character] : c.keys) Press(scan, character);
    uint16_t chosen = c.initial;
    EXPECT_EQ(RunPostMenu(nullptr, 209, 0, items.data(), static_cast<uint16_t>(items.size()), &chosen), c.status);
    EXPECT_EQ(chosen, c.chosen) << "initial " << c.initial;
    EXPECT_TRUE(ScriptDone());
  }
}

int CallbackRuns = 0;
Status EFIAPI ShowABox(void*, void*, uint16_t*, uint64_t) {
  ++CallbackRuns;
  uint8_t pressed = 0;
  return RunPostMessageBox(u"Inner", u"From the item", kBoxOk, &pressed);
}

TEST_F(PostDialogs, AnItemCallbackThatShowsABoxKeepsTheMenuRunning) {
  CallbackRuns = 0;
  std::vector<PostMenuItem> items = {Item(300), Item(301)};
  items[0].callback = ShowABox;
  Enter();  // choose item 0: its callback shows a box
  Enter();  // which takes this one
  Press(efi::scan::kDown);
  Enter();  // and the menu goes on to choose item 1
  uint16_t chosen = 0;
  ASSERT_EQ(RunPostMenu(nullptr, 209, 0, items.data(), 2, &chosen), Status::kSuccess);
  EXPECT_EQ(CallbackRuns, 1);
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(engine::SharedActionReader(), nullptr);
}

TEST_F(PostDialogs, EachInfoBoxTimerClosesItsOwnBox) {
  efi::Event first = nullptr;
  efi::Event second = nullptr;
  ASSERT_EQ(RunInfoBox(u"Info", u"First box", 1, &first), Status::kSuccess);
  ASSERT_EQ(RunInfoBox(u"Info", u"Second box", 3, &second), Status::kSuccess);
  EXPECT_NE(first, second);
  engine::GetTextScreen().Flush();
  EXPECT_TRUE(ScreenShows(u"Second box"));
  firmware_.AdvanceTime(1500);
  EXPECT_EQ(firmware_.events().IsEvent(first), false) << "the first timer closed its own event";
  EXPECT_EQ(firmware_.events().IsEvent(second), true) << "the second box and its timer remain";
  firmware_.AdvanceTime(2000);
  EXPECT_EQ(firmware_.events().IsEvent(second), false);
  // A box that cannot be made reports an error status.
  EXPECT_EQ(RunInfoBox(u"Info", u"", 0, nullptr), Status::kOutOfResources);
}

TEST_F(PostDialogs, TheOptionBoxEndsOnItsButtonsOrOnAKeyOfItsFilter) {
  const uint16_t buttons[5] = {56, 57, 58, 59, 56};
  const PostKey filter[1] = {{efi::scan::kF1, 0, 0}};
  uint8_t pressed = 0x55;
  PostKey key{};
  EXPECT_EQ(RunOptionMessageBox(u"T", u"M", nullptr, 0, 4, buttons, 5, nullptr, 0, &pressed, &key),
            Status::kUnsupported);
  EXPECT_EQ(RunOptionMessageBox(u"T", u"M", nullptr, 0, 4, buttons, 0, nullptr, 0, &pressed, &key),
            Status::kInvalidParameter);

  Press(efi::scan::kRight);
  Press(efi::scan::kRight);
  Enter();
  EXPECT_EQ(RunOptionMessageBox(u"T", u"Four buttons", nullptr, 0, 4, buttons, 4, nullptr, 0, &pressed, &key),
            Status::kSuccess);
  EXPECT_EQ(pressed, 2);
  EXPECT_TRUE(Written(u"Yes"));
  EXPECT_TRUE(Written(u"Cancel")) << "each label fits its slot";
  EXPECT_EQ(RunOptionMessageBox(u"T", u"", nullptr, 0, kBoxOk, nullptr, 0, nullptr, 0, &pressed, &key),
            Status::kOutOfResources)
      << "a box that cannot be made";

  pressed = 0x55;
  Press(0, u'q');
  EXPECT_EQ(RunOptionMessageBox(u"T", u"Any key", u"footer", 0, 0, nullptr, 0, nullptr, 0, &pressed, &key),
            Status::kSuccess);
  EXPECT_EQ(pressed, 0x55) << "no button was chosen";

  Press(efi::scan::kF1);
  EXPECT_EQ(RunOptionMessageBox(u"T", u"Filter", nullptr, 0, kBoxOk, nullptr, 0, filter, 1, &pressed, &key),
            Status::kSuccess);
  EXPECT_EQ(key.scan_code, efi::scan::kF1);
  EXPECT_EQ(pressed, 0x55);
}

TEST_F(PostDialogs, TheProgressBoxShowsItsPercentageAndReportsAKey) {
  void* box = nullptr;
  PostKey key{};
  ASSERT_EQ(RunStatusTextBox(kProgressOpen, u"Copying", u"Please wait", u"step 1", 0, &box, &key), Status::kSuccess);
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(ScreenShows(u"0%"));
  Press(0, u'x');
  ASSERT_EQ(RunStatusTextBox(kProgressUpdate, nullptr, u"Half way", nullptr, 50, &box, &key), Status::kSuccess);
  EXPECT_TRUE(ScreenShows(u"50%"));
  EXPECT_TRUE(ScreenShows(u"Half way"));
  EXPECT_EQ(key.character, u'x');
  void* stranger = &key;
  EXPECT_EQ(RunStatusTextBox(kProgressUpdate, nullptr, nullptr, nullptr, 60, &stranger, &key), Status::kUnsupported);
  EXPECT_EQ(RunStatusTextBox(kProgressClose, nullptr, nullptr, nullptr, 0, &box, &key), Status::kSuccess);
  EXPECT_EQ(box, nullptr);
}

struct Form {
  std::vector<std::u16string> buffers;
  std::vector<InputFormField> fields;
  explicit Form(std::vector<InputFormField> layout) : fields(std::move(layout)) {
    buffers.resize(fields.size(), std::u16string(40, u'\0'));
    for (size_t i = 0; i < fields.size(); ++i) fields[i].text = buffers[i].data();
  }
  std::u16string Text(size_t i) const { return std::u16string(buffers[i].c_str()); }
};

TEST_F(PostDialogs, InputFieldsTakeOnlyTheirKindAndEnterOnTheLastAccepts) {
  Form form({{206, 6, 1, 0, nullptr}, {207, 6, 2, 0, nullptr}, {208, 6, 0, 1, nullptr}});
  Script(u"1a!2");
  Press(efi::scan::kDown);
  Script(u"b3!c");
  Enter();
  Script(u"pw");
  Enter();
  ASSERT_EQ(RunInputForm(own_, 205, form.fields.data(), 3, nullptr), Status::kSuccess);
  EXPECT_EQ(form.Text(0), u"12") << "digits only; punctuation too is held to the kind";
  EXPECT_EQ(form.Text(1), u"bc");
  EXPECT_EQ(form.Text(2), u"pw");
}

TEST_F(PostDialogs, EscapeLeavesTheCallersTextsAlone) {
  Form form({{206, 6, 0, 0, nullptr}});
  form.buffers[0] = u"old";
  form.buffers[0].resize(40);
  form.fields[0].text = form.buffers[0].data();
  Script(u"new");
  Escape();
  EXPECT_EQ(RunInputForm(own_, 205, form.fields.data(), 1, nullptr), Status::kAborted);
  EXPECT_EQ(form.Text(0), u"old");
}

std::u16string RowWhileTyping;
bool EFIAPI LookAtTheScreen(uint16_t, char16_t c, const char16_t*) {
  if (c == u'b') RowWhileTyping = TestFirmware::Current().console().Row(26);
  return true;
}

TEST_F(PostDialogs, AMaskedFieldShowsStarsAndFieldsBelowRow24AreDrawn) {
  std::vector<InputFormField> layout(24, InputFormField{206, 4, 0, 0, nullptr});
  layout[23].masked = 1;
  layout[23].kind = static_cast<uint8_t>(InputKind::kValidated);
  Form form(layout);
  Press(efi::scan::kEnd);
  Script(u"ab");
  Escape();
  EXPECT_EQ(RunInputForm(own_, 205, form.fields.data(), 24, LookAtTheScreen), Status::kAborted);
  EXPECT_NE(RowWhileTyping.find(u"[*   ]"), std::u16string::npos)
      << std::string(RowWhileTyping.begin(), RowWhileTyping.end());
}

TEST_F(PostDialogs, AFormTooLargeForTheScreenIsRefused) {
  std::vector<InputFormField> layout(30, InputFormField{206, 4, 0, 0, nullptr});
  Form form(layout);
  EXPECT_EQ(RunInputForm(own_, 205, form.fields.data(), 30, nullptr), Status::kUnsupported);
  EXPECT_EQ(RunInputForm(nullptr, 205, form.fields.data(), 1, nullptr), Status::kUnsupported);
}

}  // namespace
}  // namespace kova::test
