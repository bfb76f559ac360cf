// The board tools of the graphical setup on the test firmware: the date and time page, the favourites (tree map,
// favourites tab, "Delete All" and "Recover Default") and screenshots, in one session that another driver's
// SendForm starts; and the rules behind them.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/driver_entry.h"
#include "engine/browser/form_browser.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/tool_forms.h"
#include "gui/dialogs/message_box.h"
#include "gui/forms/form_pages.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/date_time_page.h"
#include "gui/pages/favourite_list.h"
#include "gui/pages/screen_capture.h"
#include "gui/pages/vovuvarade_page.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "post/flow/post_front_end.h"
#include "tests/driver/gui_session_harness.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/controls/attributes.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {
namespace {

constexpr uint16_t kScanF3 = 0x0D;
constexpr uint16_t kScanF12 = 0x16;
constexpr uint16_t kScanDelete = 0x08;
using gui::DateTimeField;

// Each case stores one typed value and then compares the whole date, so a side effect on another
// field shows up. Years are held to 1998 to 2097 and months to 12 at most, while hour 24 becomes 0
// and not 23. A new month or year also pulls the day back to the length of the month: month 4
// typed into 31 May gives 30 April, and year 2023 typed into 29 February 2024 gives the 28th.
TEST(DateTimePage, TypedValuesAreStoredWithinTheClocksRange) {
  const struct {  // NOLINT(clang-analyzer-optin.performance.Padding): the fields are the table's columns
    efi::Time before;
    DateTimeField field;
    uint16_t value;
    uint16_t year;
    uint8_t month, day, hour;
  } cases[] = {
      {{2024, 5, 10, 8}, DateTimeField::kYear, 2100, 2097, 5, 10, 8},
      {{2024, 5, 10, 8}, DateTimeField::kYear, 1990, 1998, 5, 10, 8},
      {{2024, 5, 10, 8}, DateTimeField::kMonth, 13, 2024, 12, 10, 8},
      {{2024, 4, 10, 8}, DateTimeField::kDay, 31, 2024, 4, 30, 8},
      {{2024, 5, 31, 8}, DateTimeField::kMonth, 4, 2024, 4, 30, 8},
      {{2024, 1, 10, 8}, DateTimeField::kDay, 0, 2024, 1, 1, 8},
      {{2024, 2, 10, 8}, DateTimeField::kDay, 29, 2024, 2, 29, 8},
      {{2024, 2, 29, 8}, DateTimeField::kYear, 2023, 2023, 2, 28, 8},
      {{2000, 2, 29, 8}, DateTimeField::kYear, 2100, 2097, 2, 28, 8},
      {{2024, 2, 10, 8}, DateTimeField::kHour, 24, 2024, 2, 10, 0},
  };
  for (const auto& c : cases) {
    efi::Time time = c.before;
    // The field is stored in place, so every case works on its own copy of the starting time.
    gui::StoreDateTimeField(time, c.field, c.value);
    EXPECT_EQ(time.year, c.year) << c.value;
    EXPECT_EQ(time.month, c.month) << c.value;
    EXPECT_EQ(time.day, c.day) << c.value;
    EXPECT_EQ(time.hour, c.hour) << c.value;
  }
}

TEST(ScreenCapture, TheFileHoldsTheRowsBottomUpAndIsNamedByTheTime) {
  TestFirmware firmware;
  // Three pixels wide and two high, rows padded to 16 bytes.
  std::vector<uint8_t> pixels(32, 0);
  // The top row is 0 to 11 and the bottom row, one stride of 16 bytes further on, is 100 to 111.
  // The padding at bytes 12 to 15 and 28 to 31 stays 0, so both the row order and any padding
  // copied by mistake can be told from the values.
  for (uint8_t i = 0; i < 12; ++i) pixels[i] = i, pixels[16 + i] = static_cast<uint8_t>(100 + i);
  const auto file = gui::MakeBmpFile(pixels.data(), 3, 2, 16);
  ASSERT_TRUE(file);
  const ByteView bmp = file->view();
  // A 14-byte file header and a 40-byte info header come before 2 rows of 3 four-byte pixels. The
  // padding of the source rows is not carried over; with it the pixels would take 32 bytes instead
  // of 24.
  ASSERT_EQ(bmp.size(), 54u + 24u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(bmp[2], 78);   // the file size
  EXPECT_EQ(bmp[10], 54);  // the pixels' offset
  // From here on the info header is checked: its own size, width, height, planes, bits per pixel
  // and size of the pixel data. The fields are little-endian and their values here stay below 256,
  // so the low byte of each is enough.
  EXPECT_EQ(bmp[14], 40);
  EXPECT_EQ(bmp[18], 3);
  EXPECT_EQ(bmp[22], 2);
  EXPECT_EQ(bmp[26], 1);
  EXPECT_EQ(bmp[28], 32);
  EXPECT_EQ(bmp[34], 24);
  EXPECT_EQ(bmp[54], 100) << "the bottom row first";
  // The second stored row starts 3 pixels of 4 bytes after the first and is the top row of the
  // source.
  EXPECT_EQ(bmp[54 + 12], 0);
  EXPECT_EQ(bmp[54 + 23], 11) << "each pixel's fourth byte as it is";
  // The name is two digits each for year, month, day, hour, minute and second, zero-padded,
  // appended to the given path: 5 March 2018, 14:07:09 gives 180305140709.
  EXPECT_EQ(gui::CaptureFileName(u"fs0:\\", efi::Time{2018, 3, 5, 14, 7, 9}), u"fs0:\\180305140709.BMP");
  // A 1024 x 768 screen makes a file of 3,145,782 bytes.
  std::vector<uint8_t> screen(size_t{1024} * 768 * 4, 7);
  // 1024 * 768 * 4 is 3,145,728 bytes of pixels, plus 54 for the headers.
  EXPECT_EQ(gui::MakeBmpFile(screen.data(), 1024, 768, 4096)->size(), 3145782u);
  // Without the memory for it there is no file, and no end of the driver.
  firmware.pool().FailAllocation(1);
  EXPECT_FALSE(gui::MakeBmpFile(screen.data(), 1024, 768, 4096));
}

std::vector<std::u16string> ToolOwnStrings() {
  // The filler gives the driver's string list its full length without naming every text. The
  // indices below are positions in the vector, whereas ToolBoardStrings counts its ids from 1.
  std::vector<std::u16string> strings(1240, u"S");
  strings[55] = u"Ok";
  strings[56] = u"Cancel";
  return strings;
}

std::vector<std::u16string> ToolBoardStrings() {
  std::vector<std::u16string> strings(40, u"S");
  const std::pair<size_t, const char16_t*> names[] = {
      {1, u"Board"},         {2, u"Root"},         {3, u"Main"},   {4, u"Tuning"},    {6, u"Favourites"},
      {7, u"Boot"},          {8, u"Fan mode"},     {10, u"Quiet"}, {11, u"Balanced"}, {12, u"Ratio"},
      {14, u"Logo"},         {16, u"More tuning"}, {17, u"Back"},  {18, u"Nowhere"},  {19, u"Voltage"},
      {38, u"Boot timeout"}, {39, u"Seconds"},
  };
  // The ids start at 1 and the vector at 0, so id 1 lands in element 0 and id 39 in element 38. An
  // id of 0 or above 40 would index outside the vector.
  for (const auto& [id, text] : names) strings[id - 1] = text;
  return strings;
}

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  // The byte comes from the engine's variable cache and not from the firmware's variable, so an
  // edit is visible here before anything has been saved.
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kSetup, offset, MutableByteView(&value, 1)),
            Status::kSuccess);
  return value;
}

// A failed ASSERT leaves only this helper. The step that called it goes on and still sends its
// key, which then reaches whatever view had the focus before.
void Focus(gui::ItemNode* root, uint32_t layout_id) {
  ASSERT_NE(root, nullptr);
  gui::ItemNode* node = gui::FindNodeByLayoutId(*root, layout_id);
  ASSERT_TRUE(node != nullptr && node->view);
  toolkit::GetUiApp().SetKeyFocus(node->view.get());
}

// Every test gets a new firmware, volume and board, but the list of favourites is reached through
// a global accessor and outlives them, so it is reset on both sides of a test. SetUp only prepares
// the machine; the driver starts with the first RunSession, which leaves a test room to change the
// clock or the variables first.
class ToolPages : public ::testing::Test {
 protected:
  void SetUp() override {
    firmware_.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", ToolOwnStrings())}));
    const Bytes setup_data(std::begin(tool_forms::kSetupData), std::end(tool_forms::kSetupData));
    volume_ = std::make_unique<FakeVolume>(
        firmware_, std::vector<Bytes>{FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
    // All settings start at 0, which makes the fan mode at offset 120 its first value. The tests
    // below count on that when they step it to 1 or need the balanced offset hidden.
    std::vector<uint8_t> stored(459, 0);
    // The ratio differs from its default on purpose: if the defaults were loaded by accident, the
    // byte would read 36 instead of 40.
    stored[121] = 40;  // the ratio, whose default is 36
    firmware_.variables().Put(u"Setup", kSetupGuid, 7, stored);
    board_ = firmware_.AddFormDriver(
        MakePackageList(kBoardListGuid, {Bytes(std::begin(tool_forms::kBoardForms), std::end(tool_forms::kBoardForms)),
                                         MakeStringPackage("en-US", ToolBoardStrings())}));
    pointer_ = StillPointer();
    // The protocol is installed by address, so the structure has to be a member and not a local of
    // SetUp.
    ASSERT_EQ(InstallProtocol(&pointer_handle_, &pointer_), Status::kSuccess);
    gui::Favorites().Reset();
  }

  void TearDown() override {
    // TearDown runs before the fixture's members are destroyed, so the sessions end while the
    // firmware they run on still exists.
    EndSessions();
    gui::Favorites().Reset();
  }

  // Runs one setup session from SendForm to its end, with the script as the keyboard. The driver's
  // entry point is called only for the first session of a test; later ones reuse the started
  // driver, so what it keeps between sessions is part of what those tests see.
  Status RunSession(ScriptedKeys& keys) {
    if (!started_) {
      EXPECT_EQ(driver::DriverImageEntry(firmware_.image_handle(), firmware_.system_table()), Status::kSuccess);
      started_ = true;
    }
    return SendFormPlayedBy(keys, board_.hii);
  }

  // Asks the runtime service and not the date page, so a value that is only typed but not saved
  // does not show here.
  efi::Time Clock() {
    efi::Time now{};
    EXPECT_EQ(firmware_.system_table()->runtime_services->get_time(&now, nullptr), Status::kSuccess);
    return now;
  }

  // Members are destroyed in reverse order, so the firmware, declared first, outlives the volume
  // that was built on it.
  TestFirmware firmware_;
  std::unique_ptr<FakeVolume> volume_;
  TestFirmware::FormDriver board_;
  efi::PointerServiceProtocol pointer_{};
  efi::Handle pointer_handle_ = nullptr;
  bool started_ = false;
};

TEST_F(ToolPages, TheDatePageClampsWhatIsTypedAndOnlySaveSetsTheClock) {
  // The 31st is chosen so that typing April cannot keep the day.
  firmware_.SetClock(efi::Time{2024, 5, 31, 10, 20, 30});
  efi::Time opened{}, after_month{}, after_year{}, clock_after_cancel{}, clock_after_save{};
  bool back_after_cancel = false, back_after_save = false;
  int32_t save_top = 0, cancel_top = 0, wanted_top = 0;
  const auto page = [] { return gui::DateTimePageRoot(); };
  // Each step runs when setup reads a key: it looks at what the previous key did, then returns the
  // next key or none. The results go into locals that are checked after the session, and
  // finished() confirms that no step was left out.
  ScriptedKeys keys({
      [] {
        // Opens the page without sending a key, so the next step finds it shown with its first
        // field focused.
        gui::OpenDateTimePage();
        return std::optional<toolkit::KeyRecord>();
      },
      [&] {
        opened = gui::DateTimePageTime();
        // The buttons' row stands at y 512 of the 1024 x 768 design, each button 10 below its top.
        const toolkit::ScaleFactors& scale = toolkit::GetScaleFactors();
        // The row's position and the button's offset are scaled separately and then added. Scaling
        // 522 in one go could round to a different pixel.
        wanted_top = scale.Y(512) + scale.Y(10);
        save_top = gui::FindNodeByLayoutId(*page(), 40985)->view->GetScreenY();
        cancel_top = gui::FindNodeByLayoutId(*page(), 40986)->view->GetScreenY();
        return Type(u'4');  // the month field has the focus
      },
      [] { return Type(u'\r'); },
      [&] {
        after_month = gui::DateTimePageTime();
        // The year takes four digits and Enter, one key per read. The 2100 typed this way has to
        // come back as 2097.
        Focus(page(), 40967);  // the year
        return Type(u'2');
      },
      [] { return Type(u'1'); },
      [] { return Type(u'0'); },
      [] { return Type(u'0'); },
      [] { return Type(u'\r'); },
      [&] {
        after_year = gui::DateTimePageTime();
        return Press(kScanEscape);  // leaves without saving
      },
      [&] {
        back_after_cancel = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        clock_after_cancel = Clock();
        // The page is opened a second time and must start from the clock again, not from the
        // values just dropped; month 4 and day 30 after saving therefore come from this visit
        // alone.
        gui::OpenDateTimePage();
        return Type(u'4');
      },
      [] { return Type(u'\r'); },
      [&] {
        // Moves the focus straight to the button, so the test does not depend on the order in
        // which keys travel through the fields.
        Focus(page(), 40985);  // "Save"
        return Type(u'\r');
      },
      [&] {
        back_after_save = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        clock_after_save = Clock();
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(opened.year, 2024);
  EXPECT_EQ(opened.month, 5);
  EXPECT_EQ(opened.day, 31) << "the page opens on the clock";
  EXPECT_EQ(save_top, wanted_top);
  EXPECT_EQ(cancel_top, wanted_top);
  EXPECT_EQ(after_month.month, 4);
  EXPECT_EQ(after_month.day, 30) << "31 April becomes 30";
  EXPECT_EQ(after_year.year, 2097) << "2100 becomes 2097";
  EXPECT_TRUE(back_after_cancel);
  EXPECT_EQ(clock_after_cancel.year, 2024);
  EXPECT_EQ(clock_after_cancel.month, 5) << "Cancel leaves the clock";
  EXPECT_TRUE(back_after_save);
  EXPECT_EQ(clock_after_save.month, 4);
  EXPECT_EQ(clock_after_save.day, 30) << "Save sets the clock";
}

// The list is followed through its whole life: 1 default entry, 2 after Enter in the tree map, 0
// after the deletion, 1 after the recovery, 2 after the fan mode is added again and 1 after
// Delete. What remains is the default favourite, question 117 on form 10015, which the last Enter
// has to open.
TEST_F(ToolPages, AFavouriteFromTheTreeMapIsEditedInItsTabAndDeleteAllKeepsTheDefaultsAway) {
  size_t favourites_at_start = 0, after_add = 0, tab_rows = 0, after_delete = 0, after_recover = 0;
  // The starting values are ones that the checks reject, such as true for recovered_flag and 0xFF
  // for the fan mode, so a step that never ran cannot pass unnoticed.
  bool on_page = false, left_page = false, deleted_flag = false, recovered_flag = true;
  uint8_t fan_mode = 0xFF;
  std::optional<Bytes> saved;
  const engine::ControlRecord* fan_control = nullptr;
  size_t before_remove = 0, after_remove = 0;
  bool focus_on_previous = false;
  uint16_t opened_form = 0, focused_question = 0;
  ScriptedKeys keys({
      [&] {
        favourites_at_start = gui::Favorites().entries().size();
        return Press(kScanF3);
      },
      [&] {
        on_page = gui::GetFrontEnd().shown_page == gui::VoVuvaradeRoot();
        return Type(u'\r');  // the tree map's first row: Main's fan mode
      },
      [&] {
        after_add = gui::Favorites().entries().size();
        return Press(kScanEscape);
      },
      [&] {
        left_page = gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot();
        // The favourites tab is opened only after the list has grown to two entries, and its rows
        // are counted from the first child of the page, its body.
        gui::OpenFormPage(*gui::FindFormById(10003));
        gui::ItemNode* body = gui::GetFrontEnd().current_form_page->children.front().get();
        tab_rows = body->children.size();
        // The fan mode's selector, in the favourites tab.
        gui::ForEachNode(*body, [&](gui::ItemNode& n) {
          // The type code picks the cell that holds the value, not just a node that refers to
          // question 110. Without the focus on that cell the following plus key would not edit it.
          if (n.descriptor && n.descriptor->type_code == gui::item_code::kValueCell && n.descriptor->control &&
              n.descriptor->control->question_id == 110 && n.view) {
            // The control record is kept, not the node, because it is used again two steps later,
            // when another page is shown.
            fan_control = n.descriptor->control;
            toolkit::GetUiApp().SetKeyFocus(n.view.get());
          }
        });
        return Type(u'+');
      },
      [&] {
        fan_mode = CachedSetupByte(120);
        // The save comes before the deletion so that the variable holds both entries, 2 * 6 = 12
        // bytes.
        gui::SaveFavorites();
        saved = firmware_.variables().Read(u"FavList", gui::kFavoritesGuid);
        gui::DeleteCheckedFavorites();
        after_delete = gui::Favorites().entries().size();
        deleted_flag = gui::DeletedAllFavorites();
        // Recovering has to do two things: bring the default entry back and clear the flag that
        // says everything was deleted. The end of the test shows what the flag does at the next
        // start.
        gui::RecoverDefaultFavorites();
        after_recover = gui::Favorites().entries().size();
        recovered_flag = gui::DeletedAllFavorites();
        return Press(kScanF3);
      },
      [&] {
        // Two favourites; Delete on the last one removes it and focuses the one before.
        gui::ToggleFavorite(*fan_control);
        gui::ItemNode* list = gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), 36875);
        // The last row must have the focus, because Delete acts on the focused favourite and the
        // check is that the row before it takes over.
        if (!list->children.empty() && list->children.back()->view) {
          toolkit::GetUiApp().SetKeyFocus(list->children.back()->view.get());
        }
        before_remove = gui::Favorites().entries().size();
        return Press(kScanDelete);
      },
      [&] {
        gui::ItemNode* list = gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), 36875);
        after_remove = gui::Favorites().entries().size();
        // Exactly one row must be left and it must be the focused one; a focus that moved into the
        // tree map would fail.
        focus_on_previous = list->children.size() == 1 && list->children.front()->view.Is(gui::FocusedView());
        return Type(u'\r');  // opens the favourite where it lives
      },
      [&] {
        const gui::FrontEndState& state = gui::GetFrontEnd();
        // Stays 0 unless the frame is shown with a form on it, so a favourites page that never
        // closed is not mistaken for an opened form.
        opened_form = state.shown_page == gui::AdvancedFrameRoot() && state.current_form_page != nullptr
                          ? state.current_form_page->descriptor->form_id
                          : 0;
        if (state.current_form_page != nullptr) {
          gui::ForEachNode(*state.current_form_page, [&](gui::ItemNode& n) {
            if (n.view.Is(gui::FocusedView()) && n.descriptor && n.descriptor->control) {
              focused_question = n.descriptor->control->question_id;
            }
          });
        }
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(favourites_at_start, 1u) << "a new machine starts with the default favourites it has";
  EXPECT_TRUE(on_page) << "F3 opens the favourites page";
  EXPECT_EQ(after_add, 2u) << "Enter on a tree row adds its question";
  EXPECT_TRUE(left_page) << "ESC returns to Advanced Mode";
  EXPECT_EQ(tab_rows, 2u) << "the favourites tab has a row for each favourite";
  EXPECT_EQ(fan_mode, 1) << "the row edits the question's value";
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->size(), 12u) << "two 6-byte entries";
  EXPECT_EQ(after_delete, 0u);
  EXPECT_TRUE(deleted_flag);
  EXPECT_EQ(after_recover, 1u) << "the default comes back";
  EXPECT_FALSE(recovered_flag);
  EXPECT_EQ(before_remove, 2u);
  EXPECT_EQ(after_remove, 1u) << "Delete removes the focused favourite";
  EXPECT_TRUE(focus_on_previous) << "and the row before it takes the focus";
  EXPECT_EQ(opened_form, 10015) << "Enter on a favourite opens its form";
  EXPECT_EQ(focused_question, 117) << "with the focus on its question";

  // "Delete All" and a save leave no list; a new start then adds no defaults.
  gui::Favorites().Reset();
  firmware_.variables().Remove(u"FavList", gui::kFavoritesGuid);
  // The recovery above cleared the flag, so it is set again by hand. With the list and its
  // variable both gone, the flag is the only thing that separates this start from the first one,
  // which added 1 default.
  gui::SetDeletedAllFavorites(true);
  ScriptedKeys again({[&] {
    favourites_at_start = gui::Favorites().entries().size();
    return Press(kScanEscape);
  }});
  EXPECT_EQ(RunSession(again), Status::kSuccess);
  EXPECT_EQ(favourites_at_start, 0u);
}

TEST_F(ToolPages, AMissingShortOrZeroedListLeavesAUsablePage) {
  // In turn: no variable at all, 4 bytes, which is less than one 6-byte entry, and two whole
  // entries of zeros that match no question.
  const Bytes lists[] = {Bytes{}, Bytes{1, 2, 3, 4}, Bytes(12, 0)};
  for (const Bytes& list : lists) {
    // Without the reset, the entries of the previous round would still be in memory and could hide
    // how this round's variable is read.
    gui::Favorites().Reset();
    firmware_.variables().Remove(u"FavList", gui::kFavoritesGuid);
    if (!list.empty()) firmware_.variables().Put(u"FavList", gui::kFavoritesGuid, 7, list);
    // No case expects 99, so a step that never ran fails the row count.
    size_t rows = 99;
    bool shown = false;
    ScriptedKeys keys({
        [] { return Press(kScanF3); },
        [&] {
          shown = gui::GetFrontEnd().shown_page == gui::VoVuvaradeRoot();
          rows = gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), 36875)->children.size();
          return Press(kScanEscape);
        },
        [] { return Press(kScanEscape); },
    });
    EXPECT_EQ(RunSession(keys), Status::kSuccess) << list.size();
    EXPECT_TRUE(keys.finished()) << list.size();
    EXPECT_TRUE(shown) << list.size();
    // Only a machine without any list gets the default; entries that name no question show no row.
    EXPECT_EQ(rows, list.empty() ? 1u : 0u) << list.size();
  }
}

// A favourite added to a list longer than the rows in sight scrolls into sight, while the tree row that added it
// keeps the focus.
TEST_F(ToolPages, ANewFavouriteBelowTheRowsInSightScrollsIntoSight) {
  constexpr uint32_t kFavoritesList = 36875;
  std::optional<gui::FavoriteEntry> first;
  ScriptedKeys once({[&] {
    // Takes a copy of a real entry, because the list it belongs to is reset before the second
    // session.
    if (!gui::Favorites().entries().empty()) first = gui::Favorites().entries().front();
    return Press(kScanEscape);
  }});
  EXPECT_EQ(RunSession(once), Status::kSuccess);
  ASSERT_TRUE(first) << "the default favourite";
  // Twenty rows of it: more than the list shows.
  Bytes stored;
  for (int i = 0; i < 20; ++i) {
    // The entry's bytes in memory are used as the stored form, repeated 20 times. The entries are
    // all the same and each still has to get its own row, which gives 21 once the tree row is
    // added.
    stored.insert(stored.end(), reinterpret_cast<const uint8_t*>(&*first),
                  reinterpret_cast<const uint8_t*>(&*first) + sizeof(gui::FavoriteEntry));
  }
  gui::Favorites().Reset();
  firmware_.variables().Put(u"FavList", gui::kFavoritesGuid, 7, stored);
  // Time enough between the steps for the list's scroll to end.
  firmware_.events().SetTscReadCost(1'000'000);
  size_t rows = 0;
  bool last_is_current = false, last_in_sight = false, tree_keeps_focus = false;
  const auto list = [] { return gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), kFavoritesList); };
  ScriptedKeys keys({
      [] { return Press(kScanF3); },
      [] { return Type(u'\r'); },  // the tree map's first row joins the favourites
      [] { return std::optional<toolkit::KeyRecord>(); },
      [] { return std::optional<toolkit::KeyRecord>(); },
      [] { return std::optional<toolkit::KeyRecord>(); },
      [&] {
        gui::ItemNode* favourites = list();
        rows = favourites->children.size();
        const toolkit::CView* last = favourites->children.back()->view.get();
        const toolkit::CView* frame = favourites->view.get();
        last_is_current = frame->GetCurrentChild() == last;
        // Both edges are compared: the row's bottom must not lie below the list's bottom, nor its
        // top above the list's top. A row that is only partly visible fails.
        last_in_sight = last->GetScreenY() + last->GetHeight() <= frame->GetScreenY() + frame->GetHeight() &&
                        last->GetScreenY() >= frame->GetScreenY();
        // The focus must exist and lie outside the list; a lost focus does not count as staying in
        // the tree.
        tree_keeps_focus = gui::FocusedView() != nullptr && !frame->IsAncestorOf(gui::FocusedView());
        return Press(kScanEscape);
      },
      [] { return Press(kScanEscape); },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(rows, 21u);
  EXPECT_TRUE(last_is_current) << "the list's current row is the new one";
  EXPECT_TRUE(last_in_sight) << "and it is in sight";
  EXPECT_TRUE(tree_keeps_focus) << "the focus stays in the tree map";
}

// A question that its conditions hide (Main's balanced offset, while the fans run quiet) hides in the tree map and
// as a favourite, and both show once the condition lets it.
TEST_F(ToolPages, AQuestionHiddenByItsConditionsHidesInTheTreeMapAndTheFavourites) {
  constexpr uint16_t kBalancedOffset = 118;
  constexpr uint32_t kTreeBody = 36872, kFavoritesList = 36875;
  // Tells three states apart: no value when the question has no row below the parent, false for a
  // row that is there but hidden, true for a visible one. The checks expect false and not an empty
  // result, so a row that is missing altogether fails. It may be called only while the page
  // exists, since the parent is dereferenced unchecked.
  const auto shown_row = [](uint32_t parent) -> std::optional<bool> {
    std::optional<bool> visible;
    gui::ForEachNode(*gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), parent), [&](gui::ItemNode& n) {
      if (n.descriptor && n.descriptor->control && n.descriptor->control->question_id == kBalancedOffset && n.view) {
        visible = n.view->IsVisible();
      }
    });
    return visible;
  };
  std::optional<bool> in_tree, in_list, in_tree_after, in_list_after;
  ScriptedKeys keys({
      [] { return Press(kScanF3); },
      [&] {
        in_tree = shown_row(kTreeBody);
        // The walk over the nodes includes hidden ones, which is how a question that cannot be
        // seen can still be added as a favourite.
        gui::ForEachNode(*gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), kTreeBody), [](gui::ItemNode& n) {
          if (n.descriptor && n.descriptor->control && n.descriptor->control->question_id == kBalancedOffset) {
            gui::ToggleFavorite(*n.descriptor->control);
          }
        });
        in_list = shown_row(kFavoritesList);
        const uint8_t balanced = 1;
        // The fan mode is changed directly in the cache, past every control, so the page is shown
        // again to have the conditions worked out anew. The next step then looks at both rows.
        EXPECT_EQ(engine::CacheSetBytes(engine::variable_index::kSetup, 120, ByteView(&balanced, 1)), Status::kSuccess);
        gui::ShowVoVuvaradePage();
        return std::optional<toolkit::KeyRecord>();
      },
      [&] {
        in_tree_after = shown_row(kTreeBody);
        in_list_after = shown_row(kFavoritesList);
        return Press(kScanEscape);
      },
      [] { return Press(kScanEscape); },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_EQ(in_tree, std::optional<bool>(false)) << "a tree row, hidden";
  EXPECT_EQ(in_list, std::optional<bool>(false)) << "a favourite, hidden";
  EXPECT_EQ(in_tree_after, std::optional<bool>(true));
  EXPECT_EQ(in_list_after, std::optional<bool>(true));
}

TEST_F(ToolPages, TheTreeMapStopsAtAFormAlreadyOnTheWayAndAtAMissingOne) {
  std::vector<gui::TreeRow> rows;
  ScriptedKeys keys({[&] {
    // The tree is built inside a session because the forms are looked up among those the session
    // has loaded.
    rows = gui::BuildFormQuestionTree(*gui::FindFormById(10009));
    return Press(kScanEscape);
  }});
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  // Ratio, the reference to 10411 with its two rows below it, and the reference to nowhere.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_TRUE(rows[1].expands);
  EXPECT_EQ(rows[2].depth, 1);
  // Form 10009 leads to 10411, which refers back to 10009. Following that reference would go round
  // without end, so a form that is already on the way gets a row but no rows of its own.
  EXPECT_FALSE(rows[3].expands) << "the way back to Tuning is not followed";
  EXPECT_FALSE(rows[4].expands) << "a reference to a missing form";
}

TEST_F(ToolPages, ExpandAllShowsTheQuestionsBelowTheReferencesAndCollapseAllHidesThem) {
  constexpr uint32_t kTreeBody = 36872, kExpandButton = 36880;
  std::vector<size_t> rows;
  // The body holds several trees and the selected form's is the visible one. Its child nodes are
  // counted, so collapsing has to remove the rows and not merely hide them; 0 means that no tree
  // is visible.
  const auto shown_rows = [] {
    gui::ItemNode* body = gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), kTreeBody);
    for (auto& tree : body->children) {
      if (tree->view && tree->view->IsVisible()) return tree->children.size();
    }
    return size_t{0};
  };
  // Calls the button's commit handler directly, without focus or key. The same button expands and
  // collapses in turn, which is why pressing it twice must return to 3 rows.
  const auto press_expand = [] {
    gui::ItemNode* button = gui::FindNodeByLayoutId(*gui::VoVuvaradeRoot(), kExpandButton);
    button->descriptor->behaviour.commit(*button->descriptor, nullptr);
  };
  ScriptedKeys keys({
      [] { return Press(kScanF3); },
      [&] {
        gui::SelectFavoriteForm(10009);
        rows.push_back(shown_rows());
        press_expand();
        rows.push_back(shown_rows());
        press_expand();
        rows.push_back(shown_rows());
        return Press(kScanEscape);
      },
      [] { return Press(kScanEscape); },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  // Tuning's own three rows; with the two of the form its reference leads to; and back.
  EXPECT_EQ(rows, (std::vector<size_t>{3, 5, 3}));
}

TEST_F(ToolPages, F12WritesTheScreenToAStickAndWithoutOneAQuestionUnderneathStaysOpen) {
  bool notice = false, question_open = false, dialog = false, saved_notice = false;
  bool second_dialog = false, back_after_cancel = false;
  uint8_t ratio_after_no = 0;
  std::vector<efi::BltPixel> screen;
  Volume* stick = nullptr;
  ScriptedKeys keys({
      [] { return Press(kScanF5); },  // a question: load the defaults?
      [] { return Press(kScanF12); },
      [&] {
        const gui::ItemNode* shown = gui::GetFrontEnd().shown_page;
        // The failure notice is recognised by exclusion: the page shown is neither the frame nor
        // the question box, and there is no drive list.
        notice =
            gui::DriveSelectRoot() == nullptr && shown != gui::AdvancedFrameRoot() && shown != gui::MessageBoxRoot();
        return Type(u'\r');  // Ok on "Screen Capture Failed"
      },
      [&] {
        // The null check matters: if no box existed and no page were shown, two null pointers
        // would compare equal.
        question_open = gui::MessageBoxRoot() != nullptr && gui::GetFrontEnd().shown_page == gui::MessageBoxRoot();
        return Press(kScanEscape);  // No
      },
      [&] {
        // Loading the defaults would have turned the 40 into 36, so this byte shows which answer
        // the question got.
        ratio_after_no = CachedSetupByte(121);
        // The stick is added in the middle of the session, so the same setup that has just failed
        // must find it at the next F12.
        stick = &firmware_.volumes().Add(u"STICK", true);
        // The screen is copied before F12 is pressed, and so before the drive list covers it. The
        // file must match this copy, which means the capture may not contain its own dialog.
        const auto frame = firmware_.display().frame();
        screen.assign(frame.begin(), frame.end());
        return Press(kScanF12);
      },
      [&] {
        dialog = gui::DriveSelectRoot() != nullptr;
        return Type(u'\r');
      },
      [&] {
        saved_notice = gui::GetFrontEnd().modal_popup;
        return Type(u'\r');
      },
      [] { return Press(kScanF12); },
      [&] {
        second_dialog = gui::DriveSelectRoot() != nullptr;
        return Press(kScanEscape);  // cancels the drive list
      },
      [&] {
        back_after_cancel =
            gui::GetFrontEnd().shown_page == gui::AdvancedFrameRoot() && gui::DriveSelectRoot() == nullptr;
        return Press(kScanEscape);
      },
  });
  EXPECT_EQ(RunSession(keys), Status::kSuccess);
  EXPECT_TRUE(keys.finished());
  EXPECT_TRUE(notice) << "no stick: the failure notice";
  EXPECT_TRUE(question_open) << "its Ok does not answer the question underneath";
  EXPECT_EQ(ratio_after_no, 40) << "the question was answered No afterwards";
  EXPECT_TRUE(dialog) << "with a stick, the drive list";
  EXPECT_TRUE(saved_notice);
  // The pointer is set inside a step, so it stays null if the script ended early; the lines below
  // dereference it.
  ASSERT_NE(stick, nullptr);
  EXPECT_TRUE(second_dialog);
  EXPECT_TRUE(back_after_cancel) << "cancelling returns to the page of the key press";
  const std::vector<std::u16string> files = stick->List();
  ASSERT_EQ(files.size(), 1u) << "the cancelled capture wrote nothing";
  // Twelve digits of date and time and the four characters of the extension.
  EXPECT_EQ(files[0].size(), 16u) << "YYMMDDhhmmss.BMP";
  const auto bmp = stick->ReadFile(u"\\" + files[0]);
  ASSERT_TRUE(bmp);
  const uint32_t width = firmware_.display().width(), height = firmware_.display().height();
  ASSERT_EQ(bmp->size(), 54u + 4u * width * height);
  // Differences are counted and reported once, as a check for each pixel could flood the output
  // with one failure per pixel.
  size_t differing = 0;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const efi::BltPixel& shown = screen[static_cast<size_t>(y) * width + x];
      // Screen row y is row height - 1 - y of the file: with a height of 768, the top row is
      // stored as the last one, number 767. Only blue, green and red are compared, not the fourth
      // byte.
      const uint8_t* stored = bmp->data() + 54 + (static_cast<size_t>(height - 1 - y) * width + x) * 4;
      if (stored[0] != shown.blue || stored[1] != shown.green || stored[2] != shown.red) ++differing;
    }
  }
  EXPECT_EQ(differing, 0u) << "the file equals the screen, bottom row first";
}

}  // namespace
}  // namespace kova::test
