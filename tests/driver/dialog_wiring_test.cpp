// The engine's confirmations and message boxes reach the POST front end's text boxes.
#include "driver/dialog_wiring.h"

#include <gtest/gtest.h>

#include "engine/browser/form_browser.h"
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

}  // namespace
}  // namespace kova::test
