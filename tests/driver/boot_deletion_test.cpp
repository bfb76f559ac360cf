// The deletion questions of the graphical setup, through the same option lists and deletions as the boot manager's:
// the options they list, a choice that deletes, and what the save and the discard make of it.

#include <gtest/gtest.h>

#include "engine/expr/control_values.h"
#include "engine/settings/save_discard.h"
#include "gui/items/item_tree.h"
#include "gui/items/widget_factory.h"
#include "platform/device_path.h"
#include "post/boot/boot_options.h"
#include "post/boot/boot_pages.h"
#include "post/boot/load_option.h"
#include "tests/engine/store_fixture.h"

namespace kova::gui {
namespace {

using engine::BootOptionRecord;
namespace vi = engine::variable_index;

// A global because the message hook is a plain function that cannot reach the fixture; the
// constructor sets it back to 0 for each test.
int Messages = 0;
void CountMessage(std::u16string_view, std::u16string_view) { ++Messages; }

// A one-of of two bytes at offset 0 with its one option, "select to delete", valued 0.
const Bytes kDeleteQuestion = {0x05, 0x80 | 20, 2, 0, 0, 0,    0x40, 0x34, 1, 0, 0, 0, 0, 0x01, 0,
                               0,    0,         0, 0, 0, 0x09, 8,    9,    0, 0, 1, 0, 0, 0x29, 2};

// Sets up three boot options in the test firmware, the option tables and the settings cache built
// from them, and one deletion question shown by a cell. The tests act through the cell and then
// look at the tables, the cache and the stored variables.
class BootDeletion : public test::StoreTest {
 protected:
  BootDeletion() {
    Messages = 0;
    // The current seams are copied first, so only the four that concern boot and driver options
    // change.
    engine::StoreSeams seams = engine::GetStoreSeams();
    seams.boot_options = post::BootOptionsForEngine;
    seams.driver_options = post::DriverOptionsForEngine;
    seams.delete_removed_options = post::DeleteRemovedOptionVariables;
    seams.restore_removed_options = post::RestoreRemovedOptions;
    engine::SetStoreSeams(seams);
    post::SetBootPagesMessageBox(CountMessage);
    const auto path = DevicePath::FilePath(u"\\EFI\\BOOT\\BOOTX64.EFI");
    for (const uint16_t number : {1, 2, 3}) {
      // The three options share their description and path, so only their numbers tell them apart.
      firmware_.variables().Put(post::FormatOptionName(post::OptionKind::kBoot, number), test::kNvBsRt,
                                test::MakeLoadOption(1, u"Disk", path->bytes()));
    }
    firmware_.variables().Put(u"BootOrder", test::kNvBsRt, post::OrderBytes({1, 2, 3}));
    // The tables and the cache are filled after the variables have been written; in the other
    // order they would miss the three options.
    EXPECT_EQ(post::GetBootOptionTables().Enumerate(), Status::kSuccess);
    BuildCache();
    question_.control_type = engine::control_type::kSelection;
    question_.variable_index = vi::kDeleteBootOption;
    // The same id stands in the question's bytes as 0x40, 0x34, low byte first.
    question_.question_id = 0x3440;
    question_.question = kDeleteQuestion.data();
    cell_.control = &question_;
  }
  // The option tables and the message hook outlive the fixture, so they are cleared here to keep
  // one test's options out of the next.
  ~BootDeletion() override {
    post::RestoreRemovedOptions();
    post::GetBootOptionTables().SetForTest({}, {});
    post::SetBootPagesMessageBox(nullptr);
  }

  std::vector<uint64_t> Listed() {
    // The list is rebuilt at every call, so it shows what the tables hold now and not what they
    // held when the cell was made.
    BuildOneOfOptionVector(cell_);
    std::vector<uint64_t> values;
    for (const OneOfOption& option : cell_.options->options) values.push_back(option.value);
    return values;
  }
  // Passes a choice to the cell as a widget would. The tests choose while the list is still 0, 1,
  // 2, 3, where position and option number agree; after a deletion they no longer do.
  void Choose(uint32_t index) {
    WidgetEventData data;
    data.number = index;
    OnWidgetAction(cell_.action_id(), WidgetActionCode::kCommit, &data);
  }

  // Declared before the cell, which keeps a pointer to it, and so destroyed after it.
  engine::ControlRecord question_;
  ItemDescriptor cell_{ItemKind::kEngine, item_code::kValueCell};
};

TEST_F(BootDeletion, TheQuestionListsTheOptionsThatCanGoAndAChoiceDeletesOneAndSaysSo) {
  EXPECT_EQ(Listed(), (std::vector<uint64_t>{0, 1, 2, 3}));
  Choose(0);
  EXPECT_EQ(Messages, 0) << "its first entry deletes nothing";
  EXPECT_EQ(post::GetBootOptionTables().boot().size(), 3u);

  Choose(2);
  EXPECT_EQ(Messages, 1);
  EXPECT_EQ(post::GetBootOptionTables().FindBoot(2), nullptr);
  EXPECT_EQ(Listed(), (std::vector<uint64_t>{0, 1, 3}));
  // The cached order must lose the option together with the table, since the cache is what the
  // save below starts from.
  EXPECT_EQ(post::ParseOrder(Cached(vi::kBootOrder)), (std::vector<uint16_t>{1, 3}));

  ASSERT_TRUE(engine::SaveAllSettings());
  // After the save the deletion has reached the firmware: the option's variable is gone and the
  // stored order no longer names it.
  EXPECT_FALSE(firmware_.variables().Read(u"Boot0002"));
  EXPECT_EQ(post::ParseOrder(Stored(u"BootOrder")), (std::vector<uint16_t>{1, 3}));
}

TEST_F(BootDeletion, ADiscardBringsTheDeletedOptionBackIntoTheList) {
  Choose(1);
  EXPECT_EQ(Listed(), (std::vector<uint64_t>{0, 2, 3}));
  engine::DiscardAllChanges(false);
  // The option returns at the end of the list, not in its old place before 2.
  EXPECT_EQ(Listed(), (std::vector<uint64_t>{0, 2, 3, 1}));
  ASSERT_TRUE(engine::SaveAllSettings());
  // A save after the discard must leave the variable alone, which fails if the option is still
  // marked as removed.
  EXPECT_TRUE(firmware_.variables().Read(u"Boot0001"));
}

}  // namespace
}  // namespace kova::gui
