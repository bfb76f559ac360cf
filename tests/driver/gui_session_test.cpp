// The graphical setup as another driver's SendForm starts it, on the test firmware: the frame opens on "Main" with
// a tab for each top form and a row for each of its questions, keys move the focus and change a value in the
// variable cache only, F5 asks before it loads the defaults, and ESC returns to the caller without saving.

#include <gtest/gtest.h>

#include <algorithm>
#include <variant>

#include "engine/startup/browser_entry.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/engine_tables.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/front_page.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/guids.h"
#include "post/boot/boot_options.h"
#include "tests/driver/gui_session_harness.h"
#include "toolkit/controls/edit_box.h"
#include "toolkit/controls/text_label.h"

namespace kova::test {
namespace {

constexpr uint16_t kScanLeft = 4;

uint32_t CachedSetupBytes(size_t offset, size_t width) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(bytes, width)),
            Status::kSuccess);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// A disk and an optical drive, both active, in the order given.
void UseTwoBootOptions(TestFirmware& firmware, const std::vector<uint8_t>& order) {
  engine::BootOptionRecord disk;
  disk.number = 1;
  disk.attributes = engine::BootOptionRecord::kActive;
  disk.name = u"Disk";
  disk.device_path = {0x04, 0x04, 0x08, 0x00, u'a', 0, 0, 0, 0x7F, 0xFF, 0x04, 0x00};
  engine::BootOptionRecord optical = disk;
  optical.number = 2;
  optical.name = u"Optical";
  optical.device_path[1] = 0x02;
  post::GetBootOptionTables().SetForTest({disk, optical}, {});
  firmware.variables().Put(u"BootOrder", efi::kGlobalVariableGuid, 7, order);
}

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(&value, 1)), Status::kSuccess);
  return value;
}

TEST(GraphicalSetup, SendFormOpensMainWhereKeysChangeTheCacheUntilEscapeReturns) {
  std::vector<uint8_t> stored(459, 0);
  stored[120] = 1;                   // fan mode "Balanced"
  stored[121] = 40;                  // ratio
  stored[130] = 5, stored[132] = 1;  // 65541: no option of the four-byte one-of
  GuiSession session(stored);
  TestFirmware& firmware = session.firmware();

  // What the session showed, seen from inside it as the script goes.
  size_t tabs = 0, rows = 0, focused = 0, list_entries = 0;
  bool first_tab_cleared = false, on_tab = false, tab_cleared = false, dimmed = false;
  uint16_t next_tab_form = 0;
  bool back_row = false;
  efi::BltPixel before_box{};
  const auto PixelAt = [&](uint32_t x, uint32_t y) { return firmware.display().Pixel(x, y); };
  uint16_t shown_form = 0;
  uint8_t fan_after_right = 0, fan_after_defaults = 0;
  bool asked = false;
  uint32_t repaired = 0;
  uint16_t sub_form = 0, back_form = 0;
  uint8_t ratio_countdown = 0;
  const auto state = [] { return gui::GetFrontEnd(); };
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        shown_form = state().current_form_page->descriptor->form_id;
        rows = state().current_form_page->children.front()->children.size();
        for (const auto& row : state().current_form_page->children.front()->children) {
          if (row->descriptor && row->descriptor->clone) ++list_entries;
        }
        tabs = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), 28696)->children.size();
        repaired = CachedSetupBytes(130, 4);
        gui::ForEachNode(*state().current_form_page, [&](gui::ItemNode& n) {
          if (n.descriptor && n.descriptor->control && n.descriptor->control->question_id == 111 &&
              n.descriptor->type_code == gui::item_code::kValueCell) {
            ratio_countdown = n.descriptor->refresh_countdown;
          }
        });
        gui::ForEachNode(*gui::AdvancedFrameRoot(), [&](gui::ItemNode& n) {
          if (n.control && n.control->is_focused()) ++focused;
        });
        return Scan(kScanDown);  // from the one-of to the number
      },
      [&] {
        // The first tab had the focus as the frame came up; it no longer looks focused.
        const efi::BltPixel tab = firmware.display().Pixel(50, 66);
        first_tab_cleared = tab.red < 0x80;
        return std::optional(Scan(kScanUp));  // back on the one-of
      },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'+', 0, 0});
      },  // the next option
      [&] {
        fan_after_right = CachedSetupByte(120);
        before_box = PixelAt(500, 100);
        return std::optional(Scan(kScanF5));
      },
      [&] {
        asked = state().shown_page == gui::MessageBoxRoot();
        dimmed = PixelAt(500, 100).red < before_box.red;
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});  // Ok
      },
      [&] {
        fan_after_defaults = CachedSetupByte(120);
        return std::optional(Scan(kScanRight));  // the next tab's form
      },
      [&] {
        next_tab_form = state().current_form_page->descriptor->form_id;
        on_tab = PixelAt(160, 66).red > 0xC0;
        return std::optional(Scan(kScanLeft));  // and back to Main, on its first item
      },
      [&] {
        tab_cleared = PixelAt(150, 66).red < 0x80;
        return std::optional(Scan(kScanDown));  // the number
      },
      [] { return std::optional(Scan(kScanDown)); },  // the check box
      [] { return std::optional(Scan(kScanDown)); },  // the reference to the sub-form
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
      [&] {
        sub_form = state().current_form_page->descriptor->form_id;
        const auto& sub_rows = state().current_form_page->children.front()->children;
        back_row = !sub_rows.empty() && sub_rows.front()->style_id == gui::item_style::kBackRow;
        return std::optional(Scan(kScanEscape));  // back to Main
      },
      [&] {
        back_form = state().current_form_page->descriptor->form_id;
        return std::optional(Scan(kScanEscape));
      },
  });
  const Status status = session.SendForm(keys);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "the session ended by its keys";
  EXPECT_EQ(shown_form, 10004) << "setup opens on Main";
  EXPECT_EQ(tabs, 4u) << "the top forms have tabs; the menu root has none";
  EXPECT_EQ(rows, 9u) << "seven questions, the language list's one entry and a hidden count";
  EXPECT_EQ(list_entries, 1u);
  EXPECT_EQ(repaired, 2u) << "a stored value that no option has is repaired to the default, all four bytes";
  EXPECT_EQ(ratio_countdown, 1) << "a one-second refresh re-reads every second";
  EXPECT_EQ(focused, 1u) << "one control has the focus";
  EXPECT_TRUE(first_tab_cleared) << "only the focused control looks focused";
  EXPECT_EQ(fan_after_right, 2) << "plus chose the next option, in the cache";
  EXPECT_TRUE(asked) << "loading the defaults asks first";
  EXPECT_TRUE(dimmed) << "the question dims the page behind it";
  EXPECT_EQ(fan_after_defaults, 1) << "the standard default";
  EXPECT_EQ(next_tab_form, 10009) << "right inside a form opens the next tab's form";
  EXPECT_FALSE(on_tab) << "with the focus in that form, not on its tab";
  EXPECT_TRUE(tab_cleared) << "left comes back, the tab looking chosen, not focused";
  EXPECT_EQ(sub_form, 10411) << "Enter on a reference opens its form";
  EXPECT_EQ(back_form, 10004) << "ESC on a sub-form goes back to its parent";
  EXPECT_TRUE(back_row) << "a sub-form starts with its back row";
  const auto after = firmware.variables().Read(u"Setup", kSetupGuid);
  ASSERT_TRUE(after);
  EXPECT_EQ((*after)[120], 1) << "nothing was saved";
}

// A number outside its question's range is refused by the "ERROR" / "Invalid Input Range" box; once it is closed the
// page is back with the focus on the number, which shows its old value, and the cache keeps it.
TEST(GraphicalSetup, ANumberOutsideItsRangeIsRefusedWithTheRangeBox) {
  std::vector<uint8_t> stored(459, 0);
  stored[121] = 40;  // ratio, 8 to 60
  std::vector<std::u16string> own = OwnStrings();
  own[70] = u"ERROR";                // string 71
  own[73] = u"Invalid Input Range";  // string 74
  GuiSession session(stored, GuiForms(), {MakeStringPackage("en-US", own)});
  const auto state = [] { return gui::GetFrontEnd(); };
  const auto ratio_box = []() -> toolkit::CEditBox* {
    toolkit::CEditBox* box = nullptr;
    gui::ForEachNode(*gui::GetFrontEnd().current_form_page, [&](gui::ItemNode& n) {
      if (n.descriptor && n.descriptor->control && n.descriptor->control->question_id == 111 &&
          n.descriptor->type_code == gui::item_code::kValueCell) {
        box = static_cast<toolkit::CEditBox*>(n.control.get());  // a number's value cell
      }
    });
    return box;
  };
  const auto box_text = [&](uint32_t node) -> std::u16string {
    gui::ItemNode* found = state().shown_page ? gui::FindNodeByLayoutId(*state().shown_page, node) : nullptr;
    auto* label = found ? static_cast<toolkit::CTextLabel*>(found->control.get()) : nullptr;
    return label ? label->text() : u"";
  };
  std::u16string title, text;
  bool boxed = false, refocused = false;
  std::u16string shown_after;
  uint8_t cached_while_boxed = 0, cached_after = 0;
  ScriptedKeys keys({
      [] { return Press(kScanDown); },  // from the one-of to the number
      [] { return Type(u'\b'); },
      [] { return Type(u'\b'); },
      [] { return Type(u'9'); },
      [] { return Type(u'9'); },
      [] { return Type(u'\r'); },
      [&] {
        boxed = state().modal_popup;
        title = box_text(65);
        text = box_text(66);
        cached_while_boxed = CachedSetupByte(121);
        return Type(u'\r');  // Ok
      },
      [&] {
        toolkit::CEditBox* box = ratio_box();
        refocused = box != nullptr && box->is_focused() && !state().modal_popup;
        shown_after = box != nullptr ? box->edit_text() : u"";
        cached_after = CachedSetupByte(121);
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(boxed) << "the refusal runs a modal box";
  EXPECT_EQ(title, u"ERROR");
  EXPECT_EQ(text, u"Invalid Input Range");
  EXPECT_EQ(cached_while_boxed, 40);
  EXPECT_TRUE(refocused) << "the box closed and the number has the focus again";
  EXPECT_EQ(shown_after, u"40") << "the old text is back";
  EXPECT_EQ(cached_after, 40);
}

// The reset-request store starts each setup at 0: what a save of an earlier setup left there is not this one's.
TEST(GraphicalSetup, TheResetRequestStartsAtZero) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  const auto store = engine::FindSpecialStoreVariable();
  ASSERT_TRUE(store);
  const engine::VariableRecord& record = engine::GetEngineTables()->variables()[*store];
  const uint8_t left[] = {1, 0};
  session.firmware().variables().Put(record.name, record.vendor_guid, 3, left);
  uint8_t cached[2] = {0xEE, 0xEE};
  ScriptedKeys keys({[&]() -> std::optional<toolkit::KeyRecord> {
    (void)engine::CacheGetBytes(*store, 0, MutableByteView(cached, 2));
    return Scan(kScanEscape);
  }});
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(cached[0] | cached[1] << 8, 0);
}

// A tab left on one of its sub-forms opens that sub-form again; once the user went back up, it opens its own form.
TEST(GraphicalSetup, ATabReopensTheFormLastShownUnderIt) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  std::vector<uint16_t> forms;
  const auto shown = [&forms](uint16_t scan) {
    forms.push_back(gui::GetFrontEnd().current_form_page->descriptor->form_id);
    return std::optional(Scan(scan));
  };
  ScriptedKeys keys({
      [&]() -> std::optional<toolkit::KeyRecord> {
        const auto sub_form = gui::FindFormById(10411);
        if (!sub_form || !gui::OpenFormPage(*sub_form)) return Scan(kScanEscape);
        return shown(kScanRight);  // from the sub-form to the next tab
      },
      [&] { return shown(kScanLeft); },    // back to Main's tab: its sub-form
      [&] { return shown(kScanEscape); },  // up to Main
      [&] { return shown(kScanRight); },
      [&] { return shown(kScanLeft); },  // Main's tab: Main itself now
      [&] { return shown(kScanEscape); },
  });
  EXPECT_EQ(session.SendForm(keys), Status::kSuccess);
  EXPECT_EQ(forms, (std::vector<uint16_t>{10411, 10009, 10411, 10004, 10009, 10004}));
}

// The power-on flow's setup: ESC on a top form asks, then shows the front page, whose "Continue" ends setup.
TEST(GraphicalSetup, EscapeLeadsToTheFrontPageWhoseContinueEndsSetup) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  TestFirmware& firmware = session.firmware();
  bool asked = false, on_front = false, tiles_focused = false;
  const auto state = [] { return gui::GetFrontEnd(); };
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanEscape)); },
      [&] {
        asked = state().shown_page == gui::MessageBoxRoot();
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
      [&] {
        on_front = state().shown_page != nullptr && state().shown_page == gui::FrontPageRoot();
        tiles_focused = gui::FocusedView() != nullptr;
        return std::optional(Scan(kScanRight));  // from "Setup" to "Continue"
      },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
  });
  // Two boot options: the Boot page gets a row for each, the BBS menu an entry.
  UseTwoBootOptions(firmware, {2, 0, 1, 0});
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "Continue ended setup";
  EXPECT_TRUE(asked) << "ESC on a top form asks first";
  EXPECT_TRUE(on_front) << "then the front page shows";
  EXPECT_TRUE(tiles_focused) << "with a tile focused";
  post::GetBootOptionTables().SetForTest({}, {});
}

// F8 at power-on: the boot menu offers the entries that can boot, then "Enter Setup"; an option outside "BootOrder"
// is not offered.
TEST(GraphicalSetup, ThePowerOnBootMenuOffersOnlyTheEntriesThatCanBoot) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  UseTwoBootOptions(session.firmware(), {1, 0, 2, 0});
  auto options = post::GetBootOptionTables().boot();
  std::vector<engine::BootOptionRecord> three(options.begin(), options.end());
  three.push_back(three.front());
  three.back().number = 3;
  three.back().name = u"Third";
  post::GetBootOptionTables().SetForTest(three, {});
  const uint8_t status_before = engine::PostStatus;
  engine::PostStatus = 6;
  std::vector<std::u16string> lines;
  std::vector<ScriptedKeys::Step> steps = {
      [&] {
        if (gui::ItemNode* page = gui::GetFrontEnd().shown_page) {
          gui::ForEachNode(*page, [&](gui::ItemNode& node) {
            if (node.class_id != 1004 || !node.descriptor || !node.descriptor->behaviour.options) return;
            const auto record = node.descriptor->behaviour.options(*node.descriptor);
            if (const auto* list = std::get_if<toolkit::OptionList>(&record)) {
              for (const auto& option : list->options) lines.push_back(option.text);
            }
          });
        }
        return Press(kScanDown);
      },
      [] { return Press(kScanDown); }, [] { return Type(u'\r'); },  // "Enter Setup"
  };
  RunSetupThenLeave(session, std::move(steps));
  engine::PostStatus = status_before;
  post::GetBootOptionTables().SetForTest({}, {});
  // The two options of "BootOrder", then "Enter Setup".
  EXPECT_EQ(lines.size(), 3u);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), u"Disk"), 1);
  EXPECT_EQ(std::count(lines.begin(), lines.end(), u"Third"), 0);
}

// ESC on the Boot page goes back to the front page; only a changed order asks first, and Cancel then goes back
// without writing the order.
TEST(GraphicalSetup, TheBootPageAsksOnlyAboutAChangedOrderAndCancelGoesBackWithoutIt) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  TestFirmware& firmware = session.firmware();
  const std::vector<uint8_t> order{2, 0, 1, 0};
  const std::vector<uint8_t> other_order{1, 0, 2, 0};
  const auto state = [] { return gui::GetFrontEnd(); };
  const auto on_front = [&] { return state().shown_page != nullptr && state().shown_page == gui::FrontPageRoot(); };
  const auto open_boot_page = [] {
    (void)gui::LoadBootPriorityList();
    gui::ShowBootOrderPage();
  };
  bool unchanged_went_back = false, changed_asked = false, cancel_went_back = false;
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanEscape)); },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
      [&] {
        open_boot_page();
        return std::optional(Scan(kScanEscape));
      },
      [&] {
        unchanged_went_back = on_front();
        open_boot_page();
        // The order on the page now differs from the stored one, as after a drag.
        firmware.variables().Put(u"BootOrder", efi::kGlobalVariableGuid, 7, other_order);
        return std::optional(Scan(kScanEscape));
      },
      [&] {
        changed_asked = state().shown_page == gui::MessageBoxRoot();
        return std::optional(Scan(kScanEscape));
      },
      [&] {
        cancel_went_back = on_front();
        return std::optional(Scan(kScanRight));  // from "Setup" to "Continue"
      },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
  });
  UseTwoBootOptions(firmware, order);
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(unchanged_went_back) << "an unchanged order goes back without a question";
  EXPECT_TRUE(changed_asked) << "a changed order asks whether it is saved";
  EXPECT_TRUE(cancel_went_back) << "Cancel goes back to the front page";
  const auto after = firmware.variables().Read(u"BootOrder", efi::kGlobalVariableGuid);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, other_order) << "the page's order was not written";
  post::GetBootOptionTables().SetForTest({}, {});
}

// Runs setup from power-on with the chipset's reset control holding the value, asks for a reset inside it and
// leaves by "Continue"; gives the reset control's value afterwards (the test machine keeps all but its reset bit).
uint8_t ResetControlAfterResettingSetup(uint8_t control) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  TestFirmware& firmware = session.firmware();
  firmware.hardware().Out8(0xCF9, control);
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanEscape)); },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
      [] {
        gui::GetFrontEnd().reset_requested = true;
        return std::optional(Scan(kScanRight));
      },
      [] {
        return std::optional(toolkit::KeyRecord{0, u'\r', 0, 0});
      },
  });
  toolkit::GetUiApp().SetKeyInput(&keys);
  EXPECT_EQ(gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_TRUE(keys.finished());
  const auto resets = firmware.TakeResets();
  EXPECT_EQ(resets.size(), 1u);
  if (!resets.empty()) {
    EXPECT_EQ(resets[0].type, efi::ResetType::kCold);
  }
  return firmware.hardware().In8(0xCF9);
}

// With the full-reset bit set, the reset goes through the reset control (0x0E written)...
TEST(GraphicalSetup, AResetWithTheFullResetBitSetGoesThroughTheResetControl) {
  EXPECT_EQ(ResetControlAfterResettingSetup(0x08), 0x0A);
}

// ...and without it through the firmware's cold reset, the reset control untouched.
TEST(GraphicalSetup, AResetWithoutTheFullResetBitIsTheFirmwaresColdReset) {
  EXPECT_EQ(ResetControlAfterResettingSetup(0x00), 0x00);
}

// The tab bar's controls that look focused.
size_t FocusedTabs() {
  gui::ItemNode* bar = gui::FindNodeByLayoutId(*gui::AdvancedFrameRoot(), 28696);
  if (bar == nullptr) return 0;
  size_t focused = 0;
  for (auto& tab : bar->children) focused += tab->control && tab->control->is_focused() ? 1 : 0;
  return focused;
}

// Setup entered after another driver's SendForm in the same boot shows one focus, on the form's row: no tab keeps the
// focused look of a focus that went to the form while the last run's stop was still on.
TEST(GraphicalSetup, AfterASendFormSessionNoTabLooksFocused) {
  GuiSession session(std::vector<uint8_t>(459, 0));
  std::vector<size_t> seen;
  ScriptedKeys send_form({[&]() -> std::optional<toolkit::KeyRecord> {
    seen.push_back(FocusedTabs());
    return Scan(kScanEscape);
  }});
  EXPECT_EQ(session.SendForm(send_form), Status::kSuccess);
  std::vector<ScriptedKeys::Step> steps = {[&] {
                                             seen.push_back(FocusedTabs());
                                             return Press(kScanDown);
                                           },
                                           [&] {
                                             seen.push_back(FocusedTabs());
                                             return Press(kScanDown);
                                           }};
  RunSetupThenLeave(session, std::move(steps));
  EXPECT_EQ(seen, (std::vector<size_t>{0, 0, 0}));
}

}  // namespace
}  // namespace kova::test
