// The graphical setup as another driver's SendForm starts it, on the test firmware: the frame opens on "Main" with
// a tab for each top form and a row for each of its questions, keys move the focus and change a value in the
// variable cache only, F5 asks before it loads the defaults, and ESC returns to the caller without saving.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/driver_entry.h"
#include "engine/browser/form_browser.h"
#include "engine/startup/browser_entry.h"
#include "engine/store/variable_cache.h"
#include "engine/tables/setup_data.h"
#include "fixtures/driver/gui_forms.h"
#include "gui/items/widget_factory.h"
#include "gui/pages/advanced_frame.h"
#include "gui/pages/front_page.h"
#include "gui/session/graphical_setup.h"
#include "platform/efi/guids.h"
#include "platform/efi/pointer_service.h"
#include "platform/protocol.h"
#include "post/boot/boot_options.h"
#include "post/flow/post_front_end.h"
#include "tests/engine/fake_volume.h"
#include "toolkit/core/ui_app.h"

namespace kova::test {
namespace {

constexpr efi::Guid kOwnListGuid = {0x4B4F5641, 0x5345, 0x5455, {'P', 0, 0, 0, 0, 0, 0, 1}};
constexpr efi::Guid kBoardListGuid = {0x5E2B8C41, 0x9D7A, 0x4F36, {0xB1, 0xC8, 0x3A, 0x6E, 0x0D, 0x9F, 0x2C, 0x75}};
constexpr efi::Guid kSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
constexpr uint16_t kScanUp = 1;
constexpr uint16_t kScanDown = 2;
constexpr uint16_t kScanRight = 3;
constexpr uint16_t kScanLeft = 4;
constexpr uint16_t kScanEscape = 0x17;
constexpr uint16_t kScanF5 = 0x0F;

// The firmware's pointer service, standing still.

Status EFIAPI Ok(efi::PointerServiceProtocol*) { return Status::kSuccess; }
Status EFIAPI SetRange(efi::PointerServiceProtocol*, int32_t, int32_t, int32_t, int32_t) { return Status::kSuccess; }
Status EFIAPI Position(efi::PointerServiceProtocol*, int32_t* x, int32_t* y, uint32_t* buttons) {
  *x = 2, *y = 2, *buttons = 0;
  return Status::kSuccess;
}
Status EFIAPI SetMode(efi::PointerServiceProtocol*, efi::PointerMode) { return Status::kSuccess; }
Status EFIAPI State(efi::PointerServiceProtocol*, efi::PointerStateCode* code) {
  *code = efi::PointerStateCode::kNone;
  return Status::kSuccess;
}
Status EFIAPI Visibility(efi::PointerServiceProtocol*, efi::PointerVisibility) { return Status::kSuccess; }
bool EFIAPI NotBusy(efi::PointerServiceProtocol*) { return false; }
Status EFIAPI PerPass(efi::PointerServiceProtocol*) { return Status::kSuccess; }

// The keyboard of the test: every few reads (one a pass, in the main loop and in dialogs) the next step of the
// script looks at the screen's state and may press a key; a session that outlives its script is ended.
class ScriptedKeys final : public toolkit::CKeyInput {
 public:
  using Step = std::function<std::optional<toolkit::KeyRecord>()>;
  explicit ScriptedKeys(std::vector<Step> steps) : steps_(std::move(steps)) {}
  std::optional<toolkit::KeyRecord> ReadKey() override {
    if (++reads_ > kMostReads) {
      toolkit::GetUiApp().CloseModal();
      toolkit::GetUiApp().Stop();
    }
    if (reads_ % kReadsPerStep != 0 || next_ >= steps_.size()) return std::nullopt;
    return steps_[next_++]();
  }
  bool IsKeyCodeService() const override { return false; }
  bool finished() const { return next_ == steps_.size() && reads_ <= kMostReads; }

 private:
  static constexpr int kReadsPerStep = 20;
  static constexpr int kMostReads = 100000;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int reads_ = 0;
};

toolkit::KeyRecord Scan(uint16_t scan) { return {scan, 0, 0, 0}; }

efi::PointerServiceProtocol StillPointer() {
  efi::PointerServiceProtocol protocol{};
  protocol.poll = protocol.restart = protocol.stop = protocol.release = Ok;
  protocol.set_range = SetRange;
  protocol.get_position = Position;
  protocol.set_mode = SetMode;
  protocol.get_state = State;
  protocol.set_visibility = Visibility;
  protocol.is_busy = NotBusy;
  protocol.per_pass = PerPass;
  return protocol;
}

std::vector<std::u16string> OwnStrings() {
  std::vector<std::u16string> strings(1110);
  for (size_t i = 0; i < strings.size(); ++i) strings[i] = u"S" + std::u16string(1, u'0' + (i % 10));
  strings[47] = u"Exit Without Saving";
  strings[48] = u"Quit without saving?";
  strings[55] = u"Ok";
  strings[56] = u"Cancel";
  return strings;
}

uint32_t CachedSetupBytes(size_t offset, size_t width) {
  uint8_t bytes[4] = {};
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(bytes, width)),
            Status::kSuccess);
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint8_t CachedSetupByte(size_t offset) {
  uint8_t value = 0;
  EXPECT_EQ(engine::CacheGetBytes(engine::variable_index::kTpm, offset, MutableByteView(&value, 1)), Status::kSuccess);
  return value;
}

TEST(GraphicalSetup, SendFormOpensMainWhereKeysChangeTheCacheUntilEscapeReturns) {
  TestFirmware firmware;
  firmware.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", OwnStrings())}));
  const Bytes setup_data(std::begin(gui_forms::kSetupData), std::end(gui_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  std::vector<uint8_t> stored(459, 0);
  stored[120] = 1;                   // fan mode "Balanced"
  stored[121] = 40;                  // ratio
  stored[130] = 5, stored[132] = 1;  // 65541: no option of the four-byte one-of
  firmware.variables().Put(u"Setup", kSetupGuid, 7, stored);
  std::vector<std::u16string> board_strings = {
      u"Board",     u"Root",          u"Main",          u"Tuning",     u"More",
      u"System",    u"Board name",    u"K-1",           u"Fan mode",   u"How the fans run",
      u"Quiet",     u"Balanced",      u"Turbo",         u"Ratio",      u"The multiplier",
      u"Logo",      u"Show the logo", u"More settings", u"Opens more", u"Voltage",
      u"Favourites"};
  const auto board = firmware.AddFormDriver(
      MakePackageList(kBoardListGuid, {Bytes(std::begin(gui_forms::kBoardForms), std::end(gui_forms::kBoardForms)),
                                       MakeStringPackage("en-US", board_strings)}));
  efi::PointerServiceProtocol pointer = StillPointer();
  efi::Handle pointer_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&pointer_handle, &pointer), Status::kSuccess);
  ASSERT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);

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
        before_box = PixelAt(900, 560);
        return std::optional(Scan(kScanF5));
      },
      [&] {
        asked = state().modal_popup;
        dimmed = PixelAt(900, 560).red < before_box.red;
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
  toolkit::GetUiApp().SetKeyInput(&keys);
  efi::BrowserActionRequest request{};
  efi::HiiHandle handles[] = {board.hii};
  const Status status =
      engine::GetFormBrowser2()->send_form(engine::GetFormBrowser2(), handles, 1, nullptr, 0, nullptr, &request);
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "the session ended by its keys";
  EXPECT_EQ(shown_form, 10004) << "setup opens on Main";
  EXPECT_EQ(tabs, 3u) << "the top forms have tabs; the menu root has none";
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
  engine::BrowserCleanup(Status::kSuccess);
  post::ReleasePostFlow();
  if (!engine::GetSetupDataBlob().empty())
    firmware.pool().Forget(engine::GetSetupDataBlob().data() - sizeof(efi::Guid));
}

// The power-on flow's setup: ESC on a top form asks, then shows the front page, whose "Continue" ends setup.
TEST(GraphicalSetup, EscapeLeadsToTheFrontPageWhoseContinueEndsSetup) {
  TestFirmware firmware;
  firmware.SetImagePackageList(MakePackageList(kOwnListGuid, {MakeStringPackage("en-US", OwnStrings())}));
  const Bytes setup_data(std::begin(gui_forms::kSetupData), std::end(gui_forms::kSetupData));
  FakeVolume volume(firmware, {FakeVolume::GuidSection(engine::kSetupDataGuid, setup_data)});
  firmware.variables().Put(u"Setup", kSetupGuid, 7, std::vector<uint8_t>(459, 0));
  std::vector<std::u16string> board_strings(21, u"Text");
  (void)firmware.AddFormDriver(
      MakePackageList(kBoardListGuid, {Bytes(std::begin(gui_forms::kBoardForms), std::end(gui_forms::kBoardForms)),
                                       MakeStringPackage("en-US", board_strings)}));
  efi::PointerServiceProtocol pointer = StillPointer();
  efi::Handle pointer_handle = nullptr;
  ASSERT_EQ(InstallProtocol(&pointer_handle, &pointer), Status::kSuccess);
  ASSERT_EQ(driver::DriverImageEntry(firmware.image_handle(), firmware.system_table()), Status::kSuccess);
  bool asked = false, on_front = false, tiles_focused = false;
  const auto state = [] { return gui::GetFrontEnd(); };
  ScriptedKeys keys({
      [] { return std::optional(Scan(kScanEscape)); },
      [&] {
        asked = state().modal_popup;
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
  firmware.variables().Put(u"BootOrder", efi::kGlobalVariableGuid, 7, std::vector<uint8_t>{2, 0, 1, 0});
  toolkit::GetUiApp().SetKeyInput(&keys);
  const Status status = gui::StartGraphicalSetup(firmware.image_handle(), firmware.system_table());
  toolkit::GetUiApp().SetKeyInput(nullptr);
  EXPECT_EQ(status, Status::kSuccess);
  EXPECT_TRUE(keys.finished()) << "Continue ended setup";
  EXPECT_TRUE(asked) << "ESC on a top form asks first";
  EXPECT_TRUE(on_front) << "then the front page shows";
  EXPECT_TRUE(tiles_focused) << "with a tile focused";
  post::GetBootOptionTables().SetForTest({}, {});
  engine::BrowserCleanup(Status::kSuccess);
  post::ReleasePostFlow();
  if (!engine::GetSetupDataBlob().empty())
    firmware.pool().Forget(engine::GetSetupDataBlob().data() - sizeof(efi::Guid));
}

}  // namespace
}  // namespace kova::test
