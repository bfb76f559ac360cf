// The engine's confirmations and message boxes reach the POST front end's text boxes.
#include "driver/dialog_wiring.h"
#include "driver/post_wiring.h"

#include <gtest/gtest.h>

#include "engine/browser/form_browser.h"
#include "engine/startup/boot_screen.h"
#include "engine/store/store_seams.h"
#include "tests/engine/text_fixture.h"

namespace kova::test {
namespace {

class DialogWiring : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    driver::ConnectDialogs();
  }
  void TearDown() override {
    engine::SetStoreSeams({});
    engine::SetFormBrowserSeams({});
    TextTest::TearDown();
  }
};

TEST_F(DialogWiring, AConfirmationIsAYesNoBoxOfItsStrings) {
  const auto confirm = engine::GetStoreSeams().confirm;
  ASSERT_NE(confirm, nullptr);
  Script({{0, u'\r'}});
  EXPECT_TRUE(confirm(engine::Confirmation::kSaveAndExit));
  EXPECT_TRUE(Written(u"Save configuration and exit?"));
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

TEST_F(DialogWiring, ARefusedImageIsReportedOnACleanTextScreen) {
  driver::ConnectPostFlow();
  engine::TextScreen& screen = engine::GetTextScreen();
  screen.PutString(2, 2, u"Left over from the logo", 0x07);
  screen.MarkAllDirty();
  screen.Flush();
  ASSERT_TRUE(ScreenShows(u"Left over"));
  Script({{0, u'\r'}});
  engine::ShowSecurityViolation(Status::kSecurityViolation);
  EXPECT_TRUE(ScriptDone()) << "the box took its Ok";
  EXPECT_TRUE(Written(u"Secure Boot Violation"));
  EXPECT_FALSE(ScreenShows(u"Left over"));
  engine::SetBootScreenSeams({});
  engine::SetHookDefaults({.map_key_to_action = TestKeyToAction});
}

}  // namespace
}  // namespace kova::test
