// The engine's confirmations and message boxes reach the POST front end's text boxes.
#include "driver/dialog_wiring.h"
#include "driver/post_wiring.h"

#include <gtest/gtest.h>

#include "engine/browser/form_browser.h"
#include "engine/expr/record_conditions.h"
#include "engine/startup/boot_screen.h"
#include "engine/store/store_seams.h"
#include "platform/device_path.h"
#include "platform/variable.h"
#include "post/boot/boot_options.h"
#include "post/dialogs/boot_menu.h"
#include "post/flow/post_state.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

// The seams are process-wide, so the fixture connects them for each test and empties them
// afterwards. A test that connects more than the dialogs has to undo that part itself.
class DialogWiring : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    driver::ConnectDialogs();
  }
  void TearDown() override {
    // An empty set replaces the whole group of seams, so a later test finds none of the functions
    // wired here. The boot option tables are replaced by newly constructed ones for the same
    // reason.
    engine::SetStoreSeams({});
    engine::SetFormBrowserSeams({});
    post::SetBootMenuSeams({});
    post::GetBootOptionTables() = post::BootOptionTables();
    TextTest::TearDown();
  }
};

TEST_F(DialogWiring, AConfirmationIsAYesNoBoxOfItsStrings) {
  const auto confirm = engine::GetStoreSeams().confirm;
  ASSERT_NE(confirm, nullptr);
  Script({{0, u'\r'}});
  EXPECT_TRUE(confirm(engine::Confirmation::kSaveAndExit));
  EXPECT_TRUE(Written(u"Save configuration and exit?"));
  // The box opens on Yes, where Enter alone confirms; Right moves to No before Enter takes it.
  // Esc, scripted next, has to give the same answer as No.
  Script({{efi::scan::kRight, 0}, {0, u'\r'}});
  EXPECT_FALSE(confirm(engine::Confirmation::kSaveAndExit));
  Script({{efi::scan::kEsc, 0}});
  EXPECT_FALSE(confirm(engine::Confirmation::kSaveAndExit));
}

TEST_F(DialogWiring, TheBrowsersMessageBoxShowsItsTexts) {
  const auto box = engine::GetFormBrowserSeams().message_box;
  ASSERT_NE(box, nullptr);
  Script({{0, u'\r'}});
  box(u"SendForm Unsupported", u"SendForm cannot be called while setup is running.", 1);
  EXPECT_TRUE(Written(u"SendForm cannot be called"));
  EXPECT_TRUE(ScriptDone());
}

// A no-submit-if or inconsistent-if that fires holds the save or the page, with or without a text of its own.
TEST_F(DialogWiring, AFiringCheckShowsItsBoxEvenWithoutItsText) {
  const auto show = engine::GetRecordConditionSeams().show_message;
  ASSERT_NE(show, nullptr);
  const auto own = reinterpret_cast<engine::HiiHandleValue>(own_);
  const struct {
    uint16_t text_id;
    // Ids 0 and 0xEEEE yield no message text, so for them the title is what proves that a box came
    // up. The call must return true in all three cases.
    const char16_t* shown;
  } cases[] = {{201, u"Short message"}, {0, u"Title"}, {0xEEEE, u"Title"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text_id);
    // Every round needs an Enter of its own; ScriptDone then shows that this box really waited for
    // the key and took it.
    Script({{0, u'\r'}});
    EXPECT_TRUE(show(200, own, c.text_id));
    EXPECT_TRUE(Written(c.shown));
    EXPECT_TRUE(ScriptDone());
  }
}

TEST_F(DialogWiring, ARefusedImageIsReportedOnACleanTextScreen) {
  driver::ConnectPostFlow();
  engine::TextScreen& screen = engine::GetTextScreen();
  // The old text has to reach the display first, which the assertion on ScreenShows confirms.
  // Without it, the check at the end that the text is gone would pass on a screen that never held
  // it.
  screen.PutString(2, 2, u"Left over from the logo", 0x07);
  screen.MarkAllDirty();
  screen.Flush();
  ASSERT_TRUE(ScreenShows(u"Left over"));
  Script({{0, u'\r'}});
  engine::ShowSecurityViolation(Status::kSecurityViolation);
  EXPECT_TRUE(ScriptDone()) << "the box took its Ok";
  EXPECT_TRUE(Written(u"Secure Boot Violation"));
  EXPECT_FALSE(ScreenShows(u"Left over"));
  // ConnectPostFlow went beyond what this fixture's TearDown resets, so the boot screen seams are
  // emptied here and the hook defaults go back to the test's key mapping.
  engine::SetBootScreenSeams({});
  engine::SetHookDefaults({.map_key_to_action = TestKeyToAction});
}

// Builds the bytes of a UEFI load option: 4 bytes of attributes, 2 bytes of path length, the
// description in UTF-16 with its terminator, then the device path. For "Disk One" the path starts
// at 4 + 2 + 18 = 24. Attribute bit 0 marks the option active.
Bytes LoadOption(uint32_t attributes, std::u16string_view description) {
  const auto path = DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  Bytes out;
  AppendBytes(out, attributes);
  AppendBytes(out, static_cast<uint16_t>(path->bytes().size()));
  for (const char16_t c : description) AppendBytes(out, c);
  // No field holds the description's length, so this terminator is what tells a reader where the
  // device path begins.
  AppendBytes(out, char16_t{0});
  AppendBytes(out, path->bytes());
  return out;
}

TEST_F(DialogWiring, TheBootMenuListsTheBootOptionsInTheOrderItBootsThem) {
  firmware_.variables().Put(u"Boot0001", kVariableNonVolatileAccess, LoadOption(1, u"Disk One"));
  firmware_.variables().Put(u"Boot0002", kVariableNonVolatileAccess, LoadOption(1, u"Disk Two"));
  // The order runs against the option numbers, so listing by number and listing by boot order give
  // different results.
  const uint16_t order[] = {2, 1};
  firmware_.variables().Put(u"BootOrder", kVariableNonVolatileAccess, BytesOf(order));
  ASSERT_EQ(post::GetBootOptionTables().Enumerate(), Status::kSuccess);
  // This test has no setup data, so no variable cache to rebuild.
  const post::BootMenuSeams wired = post::GetBootMenuSeams();
  post::BootMenuSeams seams = wired;
  seams.rebuild_variable_cache = [] { return Status::kSuccess; };
  post::SetBootMenuSeams(seams);
  const Status status = post::InitBootNowMenu();
  // The wired set goes back before the status is asserted, because a failing ASSERT leaves the
  // test at once. The checks at the end also need the wired functions, not the copy with the stub.
  post::SetBootMenuSeams(wired);
  ASSERT_EQ(status, Status::kSuccess);
  std::vector<std::u16string> names;
  for (const post::BootNowEntry& entry : post::BootNowEntries()) names.push_back(entry.name);
  std::vector<std::u16string> expected;
  for (size_t i = 0; i < post::GetBootOptionTables().CountBootEntries(); ++i) {
    expected.push_back(post::GetBootOptionTables().BootOptionNameAt(i, false).value_or(u""));
  }
  // Two empty lists would compare equal, so the count is checked as well.
  EXPECT_EQ(expected.size(), 2u);
  EXPECT_EQ(names, expected);
  EXPECT_TRUE(std::find(names.begin(), names.end(), u"Disk One") != names.end());

  // The boot, the disabled entries and the choice of setup come from the boot manager and the flow.
  EXPECT_NE(post::GetBootMenuSeams().boot_entry, nullptr);
  EXPECT_NE(post::GetBootMenuSeams().entry_disabled, nullptr);
  EXPECT_NE(post::GetBootMenuSeams().before_boot_processing, nullptr);
  // Switching the flag both ways shows that the seam reads the flow's present state and not a
  // fixed answer; it ends on false, which leaves the shared state unrequested.
  post::GetPostFlow().enter_setup_requested = true;
  EXPECT_TRUE(post::GetBootMenuSeams().enter_setup_requested());
  post::GetPostFlow().enter_setup_requested = false;
  EXPECT_FALSE(post::GetBootMenuSeams().enter_setup_requested());
}

}  // namespace
}  // namespace kova::test
